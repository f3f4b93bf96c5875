// The video engine's product and version texts and its build date and time.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_VERSION_H
#define DODADA_VIDEO_ENGINE_API_VME_V_VERSION_H

constexpr char kVmeVProductString[] = "VME Video iOS Sonara ";
constexpr char kVmeVVersionString[] = "LOG-Sonara Video BUSINESS 1.2.3.B010";

// "Nov 22 2021, 11:00:45": the build's own date and time.
const char *VmeVBuildStamp();
const char *VmeVBuildDate();
const char *VmeVBuildTime();

#endif
