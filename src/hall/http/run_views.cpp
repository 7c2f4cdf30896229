/*
 * Builds the HTML of one run's page and the content security policy that allows its script.
 * RunPageHtml() finds the run's best game for the title and the link card, writes the body from
 * top to bottom and hands both to HallShell(). The page inlines kShareScript and RunPagePolicy()
 * hashes the same constant, so the two agree only while both take it unchanged.
 */
#include "hall/http/run_views.h"

#include <sodium.h>

#include "hall/http/board_views.h"
#include "hall/wire/wire.h"

namespace brevanox::hall {

namespace {

// Share: the system's own sheet where the browser has one (a phone's), else the link copied.
// Without this script the page's link to itself is there to copy by hand.
constexpr const char* kShareScript =
    "(function(){var b=document.getElementById('share');if(!b)return;b.hidden=false;"
    "b.addEventListener('click',function(){var u=location.href;"
    "if(navigator.share){navigator.share({title:document.title,url:u}).catch(function(){});}"
    "else if(navigator.clipboard){navigator.clipboard.writeText(u).then(function(){"
    "b.textContent='Link copied';},function(){b.textContent='Copy the link below';});}});})();";

// Two spellings of the same ending share one wording. An unknown ending comes back as it was
// given, so the result still has to be escaped, as GameFacts() does.
std::string EndingWords(const std::string& ending) {
    if (ending == "topped out" || ending == "topped-out")
        return "Topped out: the well filled to the top";
    if (ending == "esc") return "Ended with Esc";
    if (ending == "quit") return "Quit";
    if (ending == "window closed" || ending == "window-closed") return "The window was closed";
    if (ending == "unfinished") return "Unfinished: the recording stops in its middle";
    return ending;
}

// Both arguments go in as HTML, which lets a value hold a link; callers escape plain text first.
std::string Fact(const std::string& term, const std::string& value) {
    return "<dt>" + term + "</dt><dd>" + value + "</dd>";
}

std::string Attribute(const std::string& text) {
    return EscapeHtml(text);
}

std::string GameFacts(const GameOnBoard& on) {
    const GameResult& game = on.game;
    std::string html = "<dl class=\"facts\">";
    html += Fact("Score", std::to_string(game.score));
    html += Fact("Level", std::to_string(game.level));
    html += Fact("Blocks", std::to_string(game.blocks));
    // An unranked game's link carries ?unranked=1, and the place is added only when the game has
    // one.
    html += Fact("Board", "<a href=\"/hall/" + EscapeHtml(game.board) +
                              (game.ranked ? "" : "?unranked=1") + "\">" +
                              EscapeHtml(BoardTitleOf(game.board, game.rules)) + "</a>" +
                              (on.rank ? ", place " + std::to_string(*on.rank) : ""));
    html += Fact("Ranked", game.ranked ? "Yes (<a href=\"#ranked\">what ranked means</a>)" : "No");
    html += Fact("Ended", EscapeHtml(EndingWords(game.ending)));
    return html + "</dl>\n";
}

}  // namespace

std::string RunPageHtml(const RunRecord& run, const std::string& name, bool picture,
                        const std::string& publicUrl) {
    const std::string id = std::to_string(run.id);
    const std::string fingerprint = KeyFingerprint(run.playerKey);
    const std::string who = NameAsUtf8(name);
    const GameOnBoard* best = nullptr;
    // Only a higher score replaces the best, so the first of equals wins: with 900, 1200, 1200 it
    // is the second game. A run without games leaves `best` null, and the title and summary then
    // name the run by its id.
    for (const GameOnBoard& game : run.games)
        if (!best || game.game.score > best->game.score) best = &game;
    const std::string summary = best
                                    ? who + " scored " + std::to_string(best->game.score) +
                                          " at level " + std::to_string(best->game.level) + " on " +
                                          BoardTitleOf(best->game.board, best->game.rules) +
                                          (best->game.ranked ? ", ranked" : "") + "."
                                    : who + "'s run " + id + ".";
    const std::string title = who + ": " +
                              (best ? std::to_string(best->game.score) + " points" : "run " + id) +
                              " in Brevanox";
    std::string head =
        "<meta property=\"og:type\" content=\"website\"><meta property=\"og:title\" "
        "content=\"" +
        Attribute(title) + "\"><meta property=\"og:description\" content=\"" + Attribute(summary) +
        "\"><meta name=\"description\" content=\"" + Attribute(summary) + "\">";
    if (!publicUrl.empty())
        head += "<meta property=\"og:url\" content=\"" + publicUrl + "/runs/" + id + "\">";
    // With an empty publicUrl the picture's address is only a path, such as /runs/7.png.
    if (picture)
        head += "<meta property=\"og:image\" content=\"" + publicUrl + "/runs/" + id +
                ".png\"><meta property=\"og:image:type\" content=\"image/png\">"
                "<meta property=\"og:image:width\" content=\"640\"><meta "
                "property=\"og:image:height\" content=\"480\"><meta name=\"twitter:card\" "
                "content=\"summary_large_image\">";
    std::string body = "<section>\n<h2>Run " + id + " by <a href=\"/players/" + fingerprint +
                       "\">" + EscapeHtml(who) + "</a> <code>" + fingerprint + "</code></h2>\n";
    body += "<p class=\"note\">Sent " + DateText(run.receivedAt) + ". ";
    // A run neither queued nor refused gets just the date, since its games below tell the rest.
    if (run.status == RunStatus::Queued) body += "Waiting to be played back here.";
    if (run.status == RunStatus::Refused) body += "Refused: " + EscapeHtml(run.reason) + ".";
    body += "</p>\n";
    // The fixed width and height let the browser set the space aside before the picture arrives,
    // so the text below does not jump.
    if (picture)
        body += "<img class=\"shot\" src=\"/runs/" + id +
                ".png\" width=\"640\" height=\"480\" alt=\"The game's screen where the run "
                "ended\">\n";
    for (const GameOnBoard& game : run.games) body += GameFacts(game);
    // A refused run gets no links to its replay and no button. For others the button starts hidden
    // and only the script reveals it, so a browser without scripts shows no dead button.
    if (run.status != RunStatus::Refused)
        body += "<nav><a href=\"/watch/" + id + "\">Watch it</a><a href=\"/runs/" + id +
                ".rep\" download>Download the run</a><button id=\"share\" type=\"button\" "
                "hidden>Share</button></nav>\n";
    body += "<p class=\"note\">The link to this run: <a href=\"/runs/" + id + "\">/runs/" + id +
            "</a></p>\n</section>\n";
    // The script runs as soon as it is parsed, so it must come after the button it looks up. On a
    // refused run it finds none and returns at once. Nothing may be added between the tags, not
    // even a line break: the policy's hash covers exactly those bytes.
    body += std::string("<script>") + kShareScript + "</script>\n";
    return HallShell(title, body, head);
}

const std::string& RunPagePolicy() {
    // Built on the first call and kept for the life of the program; C++ makes this initialization
    // safe when several threads arrive together.
    static const std::string policy = [] {
        unsigned char digest[crypto_hash_sha256_BYTES];
        const std::string script = kShareScript;
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()),
                           script.size());
        // The 32 bytes of the digest become 44 characters with padding, and the length macro
        // counts the closing NUL, so 45.
        char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES,
                                              sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(base64, sizeof base64, digest, sizeof digest,
                          sodium_base64_VARIANT_ORIGINAL);
        std::string hall = HallPolicy();
        // 19 is the length of "default-src 'none';", which the hall's policy must contain word for
        // word: otherwise find() gives npos and replace() throws std::out_of_range. Without a
        // script-src of its own, the page's script would fall under default-src and be blocked.
        return hall.replace(hall.find("default-src 'none';"), 19,
                            std::string("default-src 'none'; script-src 'sha256-") + base64 + "';");
    }();
    return policy;
}

}  // namespace brevanox::hall
