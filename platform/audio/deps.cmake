# ALSA for the audio device layer.
find_package(ALSA REQUIRED)
target_link_libraries(platform PUBLIC ALSA::ALSA)
