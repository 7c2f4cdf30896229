# The browser build (emcmake): the game and the web backend as index.html, index.js and
# index.wasm. Nothing is fetched: no ports, the page's shell is web/index.html.
# Every file the page serves goes into site/ of the build folder, and nothing else does: that
# folder is what a server offers (make serve), never the build folder with its CMake files.
set(WEB_SITE ${CMAKE_BINARY_DIR}/site)
set(WEB_LIBRARY ${CMAKE_CURRENT_LIST_DIR}/web_library.js)
set(WEB_GAMEPAD_LIBRARY ${CMAKE_CURRENT_LIST_DIR}/gamepad_library.js)
set(WEB_SHELL ${CMAKE_SOURCE_DIR}/web/index.html)
add_library(brevanox_web_platform STATIC
    ${CMAKE_CURRENT_LIST_DIR}/changed_area.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dom_keys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/held_keys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/web_platform.cpp)
target_link_libraries(brevanox_web_platform PUBLIC brevanox_platform)
# Every game of the page is recorded (for the world hall of fame, web/world.js): the recorder
# and the replay file, its chunks stored rather than packed (the page has no zlib).
add_library(brevanox_web_replay STATIC
    ${CMAKE_SOURCE_DIR}/src/platform/replay/check.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/replay/dealt_chance_platform.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/replay/recording_platform.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/replay/replay_bounds.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/replay/replay_format.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/replay/replay_platform.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/replay/stored_zlib.cpp)
target_link_libraries(brevanox_web_replay PUBLIC brevanox_platform)
add_executable(brevanox_web ${CMAKE_SOURCE_DIR}/src/app/web_main.cpp ${CMAKE_SOURCE_DIR}/src/app/web_watch.cpp)
target_link_libraries(brevanox_web PRIVATE brevanox_app brevanox_web_platform brevanox_web_replay)
set_target_properties(brevanox_web PROPERTIES
    OUTPUT_NAME index SUFFIX .html LINK_DEPENDS "${WEB_LIBRARY};${WEB_GAMEPAD_LIBRARY};${WEB_SHELL}"
    RUNTIME_OUTPUT_DIRECTORY ${WEB_SITE})
# ASYNCIFY lets the game's polling loops sleep in the page and resume where they were.
target_link_options(brevanox_web PRIVATE
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sASYNCIFY_IMPORTS=brevanox_web_load_saves,brevanox_web_sleep
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH -sFORCE_FILESYSTEM -lidbfs.js -sMINIFY_HTML=0
    -sEXPORTED_FUNCTIONS=_main,_brevanox_web_frame,_brevanox_web_dump,_brevanox_web_polls,_brevanox_web_waiting,_brevanox_web_key,_brevanox_web_key_room,_brevanox_web_flip_enabled,_brevanox_web_keep_entry,_brevanox_web_pad,_brevanox_web_take_run,_brevanox_web_run_bytes,_brevanox_web_live_piece,_brevanox_web_live_bytes,_brevanox_web_entry_name,_brevanox_watch_seek,_brevanox_watch_restart,_brevanox_watch_elapsed,_brevanox_watch_length
    -sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,stringToUTF8,HEAPU8
    "SHELL:--js-library ${WEB_LIBRARY}" "SHELL:--js-library ${WEB_GAMEPAD_LIBRARY}"
    --shell-file ${WEB_SHELL})

# The app around the page: the manifest, the icons drawn from the emblem (by a small program
# built for node), and the service worker named after this build.
find_program(BREVANOX_NODE NAMES nodejs node REQUIRED)
add_executable(brevanox_web_icons ${CMAKE_SOURCE_DIR}/tools/icon/make_web_icons.cpp)
target_link_libraries(brevanox_web_icons PRIVATE brevanox_app)
target_link_options(brevanox_web_icons PRIVATE -sENVIRONMENT=node -sSINGLE_FILE -sEXPORTED_RUNTIME_METHODS=UTF8ToString)
set(WEB_ICONS ${WEB_SITE}/icon-192.png ${WEB_SITE}/icon-512.png)
add_custom_command(OUTPUT ${WEB_ICONS}
    COMMAND ${BREVANOX_NODE} $<TARGET_FILE:brevanox_web_icons> ${WEB_SITE}
    DEPENDS brevanox_web_icons VERBATIM)
add_custom_command(OUTPUT ${WEB_SITE}/manifest.webmanifest
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest ${WEB_SITE}/
    DEPENDS ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest VERBATIM)
# The link to the world hall of fame and the viewer of runs, beside the page (web/world.js,
# web/watch.html, web/watch.js); the offline worker keeps the first with the rest (the viewer
# is a page of the hall, from the network).
set(WEB_WORLD_FILES)
foreach(file world.js watch.html watch.js)
    add_custom_command(OUTPUT ${WEB_SITE}/${file}
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${WEB_SITE}/
        DEPENDS ${CMAKE_SOURCE_DIR}/web/${file} VERBATIM)
    list(APPEND WEB_WORLD_FILES ${WEB_SITE}/${file})
endforeach()
add_custom_command(OUTPUT ${WEB_SITE}/sw.js
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${CMAKE_SOURCE_DIR}/web/sw.js -DOUTPUT=${WEB_SITE}/sw.js
            -DDIRECTORY=${WEB_SITE} -P ${CMAKE_SOURCE_DIR}/web/service_worker.cmake
    DEPENDS brevanox_web ${CMAKE_SOURCE_DIR}/web/sw.js ${CMAKE_SOURCE_DIR}/web/service_worker.cmake
            ${WEB_ICONS} ${WEB_SITE}/manifest.webmanifest ${WEB_WORLD_FILES} VERBATIM)
add_custom_target(brevanox_web_app ALL DEPENDS ${WEB_SITE}/sw.js)
