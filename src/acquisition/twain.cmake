# Scanner acquisition. lumora_twain is the TWAIN connection the desktop program and lumora-cli
# use; lumora_twain_dsm is our source manager on SANE, a module the connection loads with dlopen,
# so neither program links SANE.
set(LUMORA_TWAIN_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(lumora_twain STATIC ${LUMORA_TWAIN_DIR}/twain_connection.cpp)
target_include_directories(lumora_twain PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/image)
target_link_libraries(lumora_twain PUBLIC ${CMAKE_DL_LIBS})
target_compile_definitions(lumora_twain PRIVATE LUMORA_TWAIN_DSM_RELDIR="../${CMAKE_INSTALL_LIBDIR}/lumora")
set_target_properties(lumora_twain PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${LUMORA_OUTPUT_DIR}/lib)
lumora_target_defaults(lumora_twain)

# The manager without its devices: the installed module adds SANE, the tests add their own.
add_library(lumora_dsm_core OBJECT ${LUMORA_TWAIN_DIR}/dsm_manager.cpp ${LUMORA_TWAIN_DIR}/dsm_dib.cpp
            ${LUMORA_TWAIN_DIR}/dsm_entry.cpp)
target_include_directories(lumora_dsm_core PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/image)
set_target_properties(lumora_dsm_core PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                      VISIBILITY_INLINES_HIDDEN ON)
lumora_target_defaults(lumora_dsm_core)

pkg_check_modules(SANE REQUIRED IMPORTED_TARGET sane-backends)
add_library(lumora_twain_dsm MODULE ${LUMORA_TWAIN_DIR}/sane_backend.cpp)
target_link_libraries(lumora_twain_dsm PRIVATE lumora_dsm_core PkgConfig::SANE)
set_target_properties(lumora_twain_dsm PROPERTIES PREFIX "lib" LIBRARY_OUTPUT_DIRECTORY ${LUMORA_OUTPUT_DIR}/lib
                      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
lumora_target_defaults(lumora_twain_dsm)
install(TARGETS lumora_twain_dsm LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/lumora)
