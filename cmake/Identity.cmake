# The plug-in's identity: every name and code a host or an installer sees, in one place.
# The LV2 URI and the codes must never change between releases, or hosts lose saved sessions.
set(KOBAR_COMPANY_NAME       "KOBAR")
set(KOBAR_COMPANY_WEBSITE    "https://kobar.audio")
set(KOBAR_PRODUCT_NAME       "KOBAR Dazov Rorad")
set(KOBAR_DESCRIPTION        "Vocal channel strip")
set(KOBAR_BUNDLE_ID          "audio.kobar.dazovrorad")
set(KOBAR_MANUFACTURER_CODE  "Kbar")
set(KOBAR_PLUGIN_CODE        "Kdzr")
set(KOBAR_LV2_URI            "https://kobar.audio/plugins/dazov-rorad")
# The LV2 mono variant (one audio input and output port): the main URI and name with "Mono".
set(KOBAR_MONO_PRODUCT_NAME  "KOBAR Dazov Rorad Mono")
set(KOBAR_LV2_MONO_URI       "https://kobar.audio/plugins/dazov-rorad-mono")
set(KOBAR_VERSION            "1.0.0")
