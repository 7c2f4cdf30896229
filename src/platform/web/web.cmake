# The browser build (emcmake): the game and the web backend as index.html, index.js and
# index.wasm. Nothing is fetched: no ports, the page's shell is web/index.html.
set(WEB_LIBRARY ${CMAKE_CURRENT_LIST_DIR}/web_library.js)
set(WEB_GAMEPAD_LIBRARY ${CMAKE_CURRENT_LIST_DIR}/gamepad_library.js)
set(WEB_SHELL ${CMAKE_SOURCE_DIR}/web/index.html)
add_library(brevanox_web_platform STATIC
    ${CMAKE_CURRENT_LIST_DIR}/dom_keys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/web_platform.cpp)
target_link_libraries(brevanox_web_platform PUBLIC brevanox_platform)
add_executable(brevanox_web ${CMAKE_SOURCE_DIR}/src/app/web_main.cpp)
target_link_libraries(brevanox_web PRIVATE brevanox_app brevanox_web_platform)
set_target_properties(brevanox_web PROPERTIES
    OUTPUT_NAME index SUFFIX .html LINK_DEPENDS "${WEB_LIBRARY};${WEB_GAMEPAD_LIBRARY};${WEB_SHELL}"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# ASYNCIFY lets the game's polling loops sleep in the page and resume where they were.
target_link_options(brevanox_web PRIVATE
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sASYNCIFY_IMPORTS=brevanox_web_load_saves
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH -sFORCE_FILESYSTEM -lidbfs.js -sMINIFY_HTML=0
    -sEXPORTED_FUNCTIONS=_main,_brevanox_web_frame,_brevanox_web_dump,_brevanox_web_polls,_brevanox_web_waiting,_brevanox_web_pad
    -sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString
    "SHELL:--js-library ${WEB_LIBRARY}" "SHELL:--js-library ${WEB_GAMEPAD_LIBRARY}"
    --shell-file ${WEB_SHELL})
