# Patched copies of single JUCE module files, for the few places where the plug-in needs the
# framework's client to behave differently (each patch in patches/ says why). The copy lives in
# the build tree under its module path, so a target that puts the returned folder first on its
# include path compiles the patched file wherever the client includes it as
# <module/path/file>; the installed JUCE is never touched, and no other target sees the copy.
#
# A patch that no longer applies exactly (another JUCE release) stops the configure with the
# patch tool's report: the patch must then be brought up to date with the new file.
find_package(Patch REQUIRED)

# kobar_patch_juce_file(<file inside the modules folder> <patch file> <result variable>
#                       [<further patch file>...])
# Sets <result variable> to the folder that holds the patched copy under its module path. Further
# patches apply, in order, to the result of those before them.
function(kobar_patch_juce_file module_file patch_file out_var)
  get_target_property(modules_dir juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
  set(source "${modules_dir}/${module_file}")
  set(patch_files "${patch_file}" ${ARGN})
  set(names "")
  foreach(patch IN LISTS patch_files)
    get_filename_component(name "${patch}" NAME_WE)
    list(APPEND names "${name}")
  endforeach()
  list(JOIN names "+" patch_name)
  set(root "${CMAKE_BINARY_DIR}/patched-juce/${patch_name}")
  set(scratch "${CMAKE_BINARY_DIR}/patched-juce/.scratch/${patch_name}")
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "patched JUCE: ${source} does not exist")
  endif()

  # The module files have CRLF line endings; the patches are kept with LF.
  file(REMOVE_RECURSE "${scratch}")
  file(READ "${source}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  file(WRITE "${scratch}/${module_file}" "${text}")
  foreach(patch IN LISTS patch_files)
    execute_process(
      COMMAND "${Patch_EXECUTABLE}" --batch --forward --fuzz=0 --no-backup-if-mismatch -p1
              -d "${scratch}" -i "${patch}"
      RESULT_VARIABLE failed
      OUTPUT_VARIABLE report
      ERROR_VARIABLE report)
    if(failed)
      message(FATAL_ERROR "patched JUCE: ${patch} no longer applies to ${source}:\n${report}")
    endif()
  endforeach()

  # Rewritten only when the result differs, so a re-configure does not rebuild the wrapper.
  get_filename_component(copy_dir "${root}/${module_file}" DIRECTORY)
  file(MAKE_DIRECTORY "${copy_dir}")
  file(COPY_FILE "${scratch}/${module_file}" "${root}/${module_file}" ONLY_IF_DIFFERENT)
  file(REMOVE_RECURSE "${scratch}")
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${patch_files} "${source}")
  set(${out_var} "${root}" PARENT_SCOPE)
endfunction()
