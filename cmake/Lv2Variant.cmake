# LV2 variants of the plug-in beside the one juce_add_plugin makes: the same shared-code
# library (JUCE modules, processor, presets, editor), another name and URI, and an entry file
# of its own that defines the client's factory. Built the way JUCE's own LV2 target is: a
# module library in "<name>.lv2" next to the main bundle, whose manifest.ttl and dsp.ttl the
# framework's helper writes after the link by loading the library.
include(${CMAKE_CURRENT_LIST_DIR}/PatchedJuce.cmake)

# The framework's LV2 client as both LV2 targets compile it: a build-tree copy with the
# project's patches (state keys the variants share; reset on activate). Sets <out_var> to the
# folder to put first on the target's include path.
function(kobar_patched_lv2_client out_var)
  kobar_patch_juce_file(juce_audio_plugin_client/LV2/juce_LV2_Client.cpp
    "${PROJECT_SOURCE_DIR}/patches/juce-lv2-shared-state-keys.patch" root
    "${PROJECT_SOURCE_DIR}/patches/juce-lv2-reset-and-control-ports.patch")
  set(${out_var} "${root}" PARENT_SCOPE)
endfunction()

# Makes the plug-in's own LV2 target compile the patched client (src/entry/Lv2Client.cpp)
# instead of the framework's client file, which is then compiled by no target.
function(kobar_use_patched_lv2_client target)
  kobar_patched_lv2_client(client_root)
  get_target_property(modules_dir juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
  set_source_files_properties("${modules_dir}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
    PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src/entry/Lv2Client.cpp")
  target_include_directories(${target} BEFORE PRIVATE "${client_root}")
endfunction()

# The post-build steps every LV2 target runs after the framework's helper: parameter units.
function(kobar_lv2_describe_units target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "TTL=$<TARGET_FILE_DIR:${target}>/dsp.ttl"
            -P "${PROJECT_SOURCE_DIR}/cmake/Lv2Units.cmake"
    VERBATIM)
endfunction()

# kobar_add_lv2_variant(<target> SHARED_CODE <juce_add_plugin target> NAME <plug-in name>
#                       URI <plug-in URI> STATE_URI <URI whose state keys it shares>
#                       SOURCES <entry files>)
function(kobar_add_lv2_variant target)
  cmake_parse_arguments(ARG "" "SHARED_CODE;NAME;URI;STATE_URI" "SOURCES" ${ARGN})
  kobar_patched_lv2_client(client_root)

  add_library(${target} MODULE ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/src/entry/Lv2VariantClient.cpp")
  # As for the framework's wrapper targets: the shared code's module include paths, its
  # exported definitions through the link, and the LV2 client's format definitions (without
  # the client source, which Lv2VariantClient.cpp compiles under the variant's name).
  target_include_directories(${target} BEFORE PRIVATE "${client_root}")
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${ARG_SHARED_CODE},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE
    $<TARGET_PROPERTY:juce::juce_audio_plugin_client_LV2,INTERFACE_COMPILE_DEFINITIONS>
    KOBAR_LV2_NAME="${ARG_NAME}"
    KOBAR_LV2_URI="${ARG_URI}"
    KOBAR_LV2_STATE_URI="${ARG_STATE_URI}")
  target_link_libraries(${target} PRIVATE ${ARG_SHARED_CODE})
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES ".*BSD")
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${ARG_NAME}"
    LIBRARY_OUTPUT_DIRECTORY
      "$<GENEX_EVAL:$<TARGET_PROPERTY:${ARG_SHARED_CODE},LIBRARY_OUTPUT_DIRECTORY>>/LV2/${ARG_NAME}.lv2"
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND juce_lv2_helper "$<TARGET_FILE:${target}>"
    VERBATIM)
  kobar_lv2_describe_units(${target})
  add_dependencies(${ARG_SHARED_CODE}_All ${target})
endfunction()
