# Writes the service worker with the name of this build: a digest of the files it keeps (the
# page, its scripts, its WebAssembly), so that every build that changes one replaces the offline copy.
#   cmake -DTEMPLATE=web/sw.js -DOUTPUT=build-web/site/sw.js -DDIRECTORY=build-web/site -P service_worker.cmake
set(parts "")
foreach(file index.html index.js index.wasm world.js manifest.webmanifest icon-192.png icon-512.png)
    file(SHA256 ${DIRECTORY}/${file} digest)
    string(APPEND parts "${digest}")
endforeach()
string(SHA256 build "${parts}")
string(SUBSTRING "${build}" 0 16 build)
file(READ ${TEMPLATE} text)
string(REPLACE "@BUILD@" "${build}" text "${text}")
file(WRITE ${OUTPUT} "${text}")
