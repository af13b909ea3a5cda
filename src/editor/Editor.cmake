# The editor window and its preset bar, added to the plug-in's shared code.
target_sources(KobarRorad PRIVATE
  ${PROJECT_SOURCE_DIR}/src/editor/PresetBar.cpp
  ${PROJECT_SOURCE_DIR}/src/editor/PresetDialog.cpp
  ${PROJECT_SOURCE_DIR}/src/editor/PluginEditor.cpp
  ${PROJECT_SOURCE_DIR}/src/editor/VoxSettings.cpp)
