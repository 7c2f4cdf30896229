// The hall's store measured from outside the server: the schema applied to a database, and a
// board page read through the store as a hall reads it, many times, with its latency.
//
//   brevanox_store_bench migrate URL
//   brevanox_store_bench page URL [COUNT [FROM [REPEATS]]]
//
// URL as brevanox-hall's --database (sqlite:PATH or postgresql://...).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hall/store/store.h"

namespace {

using brevanox::hall::BoardQuery;
using brevanox::hall::Store;

int Page(Store& store, int count, long long from, int repeats) {
    BoardQuery query{"main", from, count, {}};
    std::vector<double> millis;
    std::size_t rows = 0;
    long long total = 0;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto page = store.readBoard(query);
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (!page) {
            std::fprintf(stderr, "store_bench: the main board is empty\n");
            return 1;
        }
        rows = page->entries.size();
        total = page->total;
    }
    std::sort(millis.begin(), millis.end());
    auto at = [&](double share) {
        return millis[std::min(millis.size() - 1, static_cast<std::size_t>(share * millis.size()))];
    };
    std::printf(
        "board main: %lld entries; page of %zu from place %lld, %d reads: median %.3f ms, "
        "p99 %.3f ms, worst %.3f ms\n",
        total, rows, from + 1, repeats, at(0.5), at(0.99), millis.back());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s migrate URL | page URL [COUNT [FROM [REPEATS]]]\n",
                     argv[0]);
        return 2;
    }
    const std::string command = argv[1];
    std::string error;
    auto store = brevanox::hall::OpenStore(argv[2], error);
    if (!store) {
        std::fprintf(stderr, "store_bench: %s\n", error.c_str());
        return 1;
    }
    if (command == "migrate") return 0;
    if (command == "page") {
        const int count = argc > 3 ? std::atoi(argv[3]) : 100;
        const long long from = argc > 4 ? std::atoll(argv[4]) : 0;
        const int repeats = argc > 5 ? std::atoi(argv[5]) : 200;
        return Page(*store, count, from, std::max(1, repeats));
    }
    std::fprintf(stderr, "store_bench: unknown command %s\n", command.c_str());
    return 2;
}
