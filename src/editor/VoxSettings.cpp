// The editor's settings file: read and written here only, as a small XML properties file.
#include "editor/VoxSettings.h"
#include "presets/UserPresets.h"
#include "processor/XmlLimits.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>

namespace
{
const char* const kZoomKey = "zoom";

juce::PropertiesFile::Options fileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Dazov Rorad";
    options.filenameSuffix = ".settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1; // written at once by setZoomPercent, never by a timer
    return options;
}
// The framework's reader parses the whole file, recursively, as soon as it opens it: a file
// larger or deeper than any this store writes (a few hundred bytes, two levels) is refused
// before that. A missing file passes; it reads as empty.
bool readable (const juce::File& file)
{
    constexpr juce::int64 kMaxBytes = 64 * 1024;
    if (! file.existsAsFile())
        return true;
    juce::MemoryBlock text;
    return file.getSize() <= kMaxBytes && file.loadFileAsData (text) && text.getSize() <= (size_t) kMaxBytes
           && vox::xml::nestsWithin (static_cast<const char*> (text.getData()), text.getSize());
}
} // namespace

VoxSettings::VoxSettings (juce::File settingsFolder) : folder (std::move (settingsFolder)) {}

juce::File VoxSettings::userFolder() { return presets::UserPresets::userBase(); }

juce::File VoxSettings::file() const { return folder.getChildFile ("Dazov Rorad.settings"); }

bool VoxSettings::isZoomStep (int percent)
{
    return std::find (kZoomSteps.begin(), kZoomSteps.end(), percent) != kZoomSteps.end();
}

int VoxSettings::zoomPercent() const
{
    // A file that does not parse loads as an empty set of properties.
    if (! readable (file()))
        return kDefaultZoom;
    const juce::PropertiesFile properties (file(), fileOptions());
    const auto text = properties.getValue (kZoomKey).trim();
    const int percent = text.getIntValue();
    return text.containsOnly ("0123456789") && isZoomStep (percent) ? percent : kDefaultZoom;
}

bool VoxSettings::setZoomPercent (int percent) const
{
    if (!isZoomStep (percent) || folder.createDirectory().failed())
        return false;
    // A damaged file holds nothing worth keeping; it is replaced rather than parsed.
    if (! readable (file()) && ! file().deleteFile())
        return false;
    juce::PropertiesFile properties (file(), fileOptions());
    properties.setValue (kZoomKey, percent);
    return properties.save();
}
