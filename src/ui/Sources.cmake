# The UI kit: the embedded images (resource module KobarArt) and the kit's sources, added to the
# plug-in's shared code; and the optional program that draws the images.
set(kobar_art_images
  ${PROJECT_SOURCE_DIR}/art/button_down.png
  ${PROJECT_SOURCE_DIR}/art/button_up.png
  ${PROJECT_SOURCE_DIR}/art/lamp_glow.png
  ${PROJECT_SOURCE_DIR}/art/lamp_off.png
  ${PROJECT_SOURCE_DIR}/art/rack_knob.png
  ${PROJECT_SOURCE_DIR}/art/rack_plate.png
  ${PROJECT_SOURCE_DIR}/art/recess2.png
  ${PROJECT_SOURCE_DIR}/art/screw.png)

juce_add_binary_data(KobarArt NAMESPACE KobarArt HEADER_NAME KobarArt.h SOURCES ${kobar_art_images})
# The resource code is regenerated when an image changes, not only when the list does.
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_KobarArt/JuceLibraryCode/BinaryData1.cpp
  APPEND DEPENDS ${kobar_art_images})
# Linked into the plug-in's shared objects.
set_target_properties(KobarArt PROPERTIES POSITION_INDEPENDENT_CODE ON)

target_sources(KobarRorad PRIVATE
  ${PROJECT_SOURCE_DIR}/src/ui/DeviruLook.cpp
  ${PROJECT_SOURCE_DIR}/src/ui/Keyboard.cpp
  ${PROJECT_SOURCE_DIR}/src/ui/Knob.cpp
  ${PROJECT_SOURCE_DIR}/src/ui/Meters.cpp
  ${PROJECT_SOURCE_DIR}/src/ui/Painters.cpp
  ${PROJECT_SOURCE_DIR}/src/ui/Segmented.cpp
  ${PROJECT_SOURCE_DIR}/src/ui/Skin.cpp)
target_link_libraries(KobarRorad PUBLIC KobarArt)

add_subdirectory(${PROJECT_SOURCE_DIR}/art ${PROJECT_BINARY_DIR}/art)
