# The four-field version of the build, embedded in each program file as an ELF note that
# platform/os/FileVersion reads back without running the file.
set(MIREO_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")
if(NOT PROJECT_VERSION_TWEAK)
  set(MIREO_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
endif()

# mireo_embed_version(target [VERSION x.y.z.w]): adds the version note to a program or library.
function(mireo_embed_version target)
  cmake_parse_arguments(V "" "VERSION" "" ${ARGN})
  if(NOT V_VERSION)
    set(V_VERSION ${MIREO_FILE_VERSION})
  endif()
  set(_src ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_note.c)
  file(WRITE ${_src}.in
"/* Generated: the file version as an ELF note (name \"Mireo\", type 0x4d56). */
struct mireo_version_note {
    unsigned int namesz, descsz, type;
    char name[8];
    char desc[(sizeof(\"@V_VERSION@\") + 3) & ~3u];
};
__attribute__((section(\".note.mireo.version\"), used, aligned(4)))
static const struct mireo_version_note mireo_version_note = {
    6, sizeof(\"@V_VERSION@\"), 0x4d56, \"Mireo\", \"@V_VERSION@\"
};
")
  configure_file(${_src}.in ${_src} @ONLY)
  target_sources(${target} PRIVATE ${_src})
endfunction()
