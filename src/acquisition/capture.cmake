# Window capture: lumora_capture holds the logic (window list, clipping, the capture through a
# window source) without any window system; lumora_capture_x11 adds the X11 source, the only
# unit that calls xcb, for the programs that capture (lumora, lumora-cli). xcb is bound on first
# use (LumoraOnDemand.cmake), so a lumora-cli run that captures nothing does not map it.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)

add_library(lumora_capture STATIC ${CMAKE_CURRENT_LIST_DIR}/capture.cpp)
target_include_directories(lumora_capture PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(lumora_capture PUBLIC lmimage_static)
set_target_properties(lumora_capture PROPERTIES POSITION_INDEPENDENT_CODE ON
                      ARCHIVE_OUTPUT_DIRECTORY ${LUMORA_OUTPUT_DIR}/lib)
lumora_target_defaults(lumora_capture)

add_library(lumora_capture_x11 STATIC ${CMAKE_CURRENT_LIST_DIR}/capture_x11.cpp)
lumora_link_on_demand(lumora_capture_x11 CAPTURE_X11_ON_DEMAND_LINKS xcb PkgConfig::XCB)
target_link_libraries(lumora_capture_x11 PUBLIC lumora_capture PRIVATE ${CAPTURE_X11_ON_DEMAND_LINKS})
set_target_properties(lumora_capture_x11 PROPERTIES POSITION_INDEPENDENT_CODE ON
                      ARCHIVE_OUTPUT_DIRECTORY ${LUMORA_OUTPUT_DIR}/lib)
lumora_target_defaults(lumora_capture_x11)
