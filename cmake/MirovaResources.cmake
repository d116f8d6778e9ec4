# mirova_add_resource_bundle(<name> FOLDER <folder> (PROGRAM <target> | OUTPUT <file>))
# Makes a resource bundle (GResource) of every file below FOLDER: the file
# "<type>/<name>.<extension>" becomes the entry "/<type>/<name>", which is
# how resource "#<name>" of that type is looked up. PROGRAM compiles the
# bundle into the target, where it registers itself at start (the program's
# own resources); OUTPUT writes a bundle file (a language's resources), built
# by the custom target <name>.
find_program(MIROVA_GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

function(mirova_add_resource_bundle name)
  cmake_parse_arguments(ARG "" "FOLDER;PROGRAM;OUTPUT" "" ${ARGN})
  get_filename_component(folder ${ARG_FOLDER} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${folder} ${folder}/*)
  list(SORT files)
  set(entries "")
  set(inputs "")
  foreach(file IN LISTS files)
    get_filename_component(type ${file} DIRECTORY)
    get_filename_component(stem ${file} NAME_WE)
    string(APPEND entries "    <file alias=\"${type}/${stem}\">${file}</file>\n")
    list(APPEND inputs ${folder}/${file})
  endforeach()
  set(xml ${CMAKE_CURRENT_BINARY_DIR}/${name}.gresource.xml)
  file(CONFIGURE OUTPUT ${xml} CONTENT
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/\">\n${entries}  </gresource>\n</gresources>\n")
  if(ARG_PROGRAM)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.c)
    add_custom_command(OUTPUT ${source}
      COMMAND ${MIROVA_GLIB_COMPILE_RESOURCES} --sourcedir=${folder} --generate-source --c-name=${name}
              --target=${source} ${xml}
      DEPENDS ${xml} ${inputs} VERBATIM)
    # Generated C: no shared C++ header, no unity unit, GLib's own style.
    set_source_files_properties(${source} TARGET_DIRECTORY ${ARG_PROGRAM} PROPERTIES
      SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON COMPILE_OPTIONS -w)
    target_sources(${ARG_PROGRAM} PRIVATE ${source})
    target_link_libraries(${ARG_PROGRAM} PRIVATE PkgConfig::GIO)
  else()
    get_filename_component(output ${ARG_OUTPUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    get_filename_component(outputFolder ${output} DIRECTORY)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${outputFolder}
      COMMAND ${MIROVA_GLIB_COMPILE_RESOURCES} --sourcedir=${folder} --target=${output} ${xml}
      DEPENDS ${xml} ${inputs} VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${output})
  endif()
endfunction()
