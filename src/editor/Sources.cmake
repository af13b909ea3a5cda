# The editor's sources, added to the plug-in's shared code.
target_sources(KobarRorad PRIVATE ${PROJECT_SOURCE_DIR}/src/editor/VoxScope.cpp)
