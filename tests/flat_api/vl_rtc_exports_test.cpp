// The flat interface as the shared library exports it: every VL_RTC_*
// function, under its expected name, is a defined, visible function of
// libDODADAdirev.so, and the library exports no other VL_RTC_* symbol; the
// functions it defines for applications are exactly the flat functions, the
// entry points of the C++ interface and the coders' interfaces; the names
// of its insides (the bounded memory functions, the voice processor, the
// Opus layer) are not exported at all. The library's dynamic symbol table
// is read from the built file.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Every flat function, by family.
const char *const kExpectedExports[] = {
    // Engine, connections and logs
    "VL_RTC_GetVersion",
    "VL_RTC_GetDeviceId",
    "VL_RTC_InitWithConfig",
    "VL_RTC_UnInit",
    "VL_RTC_CreateConnection",
    "VL_RTC_DestroyConnection",
    "VL_RTC_ConnectionBindRoomId",
    "VL_RTC_DeactivateConnection",
    "VL_RTC_GetConnectionInfoData",
    "VL_RTC_GetConnectionRoomId",
    "VL_RTC_GetConnectionHandle",
    "VL_RTC_SetLogParam",
    "VL_RTC_SetDefaultLogPath",
    "VL_RTC_EnableRtcStats",
    "VL_RTC_LogUpload",
    "VL_RTC_LogUploadStatic",
    "VL_RTC_SetBasicTrackInfo",
    "VL_RTC_TrackNetworkChanged",
    "VL_RTC_NetworkChanged",
    // Rooms
    "VL_RTC_JoinRoom",
    "VL_RTC_LeaveRoom",
    "VL_RTC_ConnectOtherRoom",
    "VL_RTC_DisconnectOtherRoom",
    "VL_RTC_SetUserRole",
    "VL_RTC_SetUserRoleWithSignature",
    "VL_RTC_SetUserRoleWithRoomId",
    "VL_RTC_RenewSignature",
    "VL_RTC_EnableTls",
    "VL_RTC_EnableSrtp",
    // Devices and volumes
    "VL_RTC_GetPlaybackDevices",
    "VL_RTC_GetRecordDevices",
    "VL_RTC_GetVideoDevices",
    "VL_RTC_SetPlaybackDevice",
    "VL_RTC_SetRecordDevice",
    "VL_RTC_SetVideoDevice",
    "VL_RTC_SetPlaybackDevicesVolume",
    "VL_RTC_SetRecordDeviceVolume",
    "VL_RTC_GetPlaybackDevicesVolume",
    "VL_RTC_GetRecordDevicesVolume",
    "VL_RTC_SetPlaybackDeviceMuteState",
    "VL_RTC_GetPlaybackDeviceMuteState",
    "VL_RTC_SetRecordDeviceMuteState",
    "VL_RTC_GetRecordDeviceMuteState",
    "VL_RTC_GetCurrentPlaybackDevice",
    "VL_RTC_GetCurrentRecordDevice",
    "VL_RTC_GetCurrentVideoDevice",
    "VL_RTC_AdjustRecordingVolume",
    "VL_RTC_AdjustPlaybackVolume",
    "VL_RTC_AdjustUserPlaybackVolume",
    // Local media and external sources
    "VL_RTC_SwitchCamera",
    "VL_RTC_SetSpeakerModel",
    "VL_RTC_SetDefaultSpeakerModel",
    "VL_RTC_EnableLocalVideo",
    "VL_RTC_EnableLocalAudio",
    "VL_RTC_SetVideoEncParam",
    "VL_RTC_StartLocalPreview",
    "VL_RTC_StopLocalPreview",
    "VL_RTC_StartScreenShare",
    "VL_RTC_StopScreenShare",
    "VL_RTC_SetAudioConfig",
    "VL_RTC_SetExternalAudioCapture",
    "VL_RTC_SetExternalVideoCapture",
    "VL_RTC_SetAuxExternalVideoCapture",
    "VL_RTC_SetExternalMediaFrameOutput",
    "VL_RTC_PushExternalAudioFrame",
    "VL_RTC_PushExternalVideoFrame",
    "VL_RTC_PushAuxExternalVideoFrame",
    // Views
    "VL_RTC_SetupLocalView",
    "VL_RTC_SetupLocalViewEx",
    "VL_RTC_SetupRemoteView",
    "VL_RTC_GetRemoteViewFromUserId",
    "VL_RTC_StartRemoteStreamView",
    "VL_RTC_StopRemoteStreamView",
    "VL_RTC_SetRemoteViewRotation",
    "VL_RTC_SetRemoteViewDisplayMode",
    "VL_RTC_SetRemoteViewMirrorMode",
    "VL_RTC_SetRemoteViewOrientation",
    "VL_RTC_StartRemoteAuxiliaryStreamView",
    "VL_RTC_StopRemoteAuxiliaryStreamView",
    "VL_RTC_SetRemoteAuxiliaryStreamViewRotation",
    "VL_RTC_SetRemoteSubStreamViewDisplayMode",
    "VL_RTC_SetRemoteSubStreamViewMirrorMode",
    "VL_RTC_SetRemoteAuxiliaryStreamViewOrientation",
    // Remote media and room settings
    "VL_RTC_SetupAllRemoteView",
    "VL_RTC_SetupAllRemoteViewForBatch",
    "VL_RTC_SetRemoteAudioTopNVoice",
    "VL_RTC_MuteRemoteAudio",
    "VL_RTC_MuteAllRemoteAudio",
    "VL_RTC_EnableTopThreeAudioMode",
    "VL_RTC_SetRemoteAudioMode",
    "VL_RTC_MuteRemoteVideo",
    "VL_RTC_MuteAllRemoteVideo",
    "VL_RTC_SetMediaProcessEnable",
    "VL_RTC_SetPriorRemoteVideoStreamType",
    "VL_RTC_SetRemoteVideoStreamType",
    "VL_RTC_SetRemoteVideoAdjustResolution",
    "VL_RTC_DisableRejoinRoom",
    "VL_RTC_SetDefaultMuteAllRemoteVideoStreams",
    "VL_RTC_EnableEncryption",
    "VL_RTC_SetExtEncryptionConfig",
    "VL_RTC_EnableStreamRecvPacketNotify",
    "VL_RTC_ChangeUserName",
    // Local media settings
    "VL_RTC_SetUserNotifyType",
    "VL_RTC_SetAuxiliaryVideoEncodeSmooth",
    "VL_RTC_SetShareComputerSound",
    "VL_RTC_SetLocalViewMirror",
    "VL_RTC_SetVideoEncoderMirror",
    "VL_RTC_SetLocalViewDisplayMode",
    "VL_RTC_SetRawDataCallback",
    "VL_RTC_SetVolumeNotifyInterval",
    "VL_RTC_SetCaptureParam",
    "VL_RTC_SetRenderParam",
    "VL_RTC_MuteLocalAudio",
    "VL_RTC_MuteLocalVideo",
    "VL_RTC_SetVideoPaddingImage",
    "VL_RTC_SetDefaultImage",
    "VL_RTC_EnableDefaultImage",
    "VL_RTC_SetDefaultMuteLocalVideoStreams",
    "VL_RTC_SetEnableAudioRouteManager",
    "VL_RTC_SetAudioScheme",
    "VL_RTC_SetRecordingAudioFrameParams",
    "VL_RTC_SendAudioSEIMsg",
    "VL_RTC_GetTextureSupport",
    // Video encoding, enhancement and models
    "VL_RTC_SetSubStreamEncParam",
    "VL_RTC_SetVideoEncoderParam",
    "VL_RTC_SetVideoBeauty",
    "VL_RTC_SetAudioTNR",
    "VL_RTC_EnableHowlingDetect",
    "VL_RTC_SetVideoEncodeResolutionMode",
    "VL_RTC_SetVideoBrighten",
    "VL_RTC_GetVideoSuperResolutionAbility",
    "VL_RTC_LoadVideoSuperResolutionModel",
    "VL_RTC_UnloadVideoSuperResolutionModel",
    "VL_RTC_EnableVideoSuperResolution",
    "VL_RTC_LoadModel",
    "VL_RTC_UnloadModel",
    "VL_RTC_EnableModel",
    "VL_RTC_SetAuxWaterMark",
    // Screen share, network test, echo test
    "VL_RTC_SelectScreenShareTarget",
    "VL_RTC_HiddenShareWindow",
    "VL_RTC_StartNetworkTest",
    "VL_RTC_StopNetworkTest",
    "VL_RTC_StartEchoTest",
    "VL_RTC_StopEchoTest",
    // Audio file and audio mixing
    "VL_RTC_StartAudioMixing",
    "VL_RTC_StartAudioFile",
    "VL_RTC_StopAudioMixing",
    "VL_RTC_StopAudioFile",
    "VL_RTC_PauseAudioMixing",
    "VL_RTC_PauseAudioFile",
    "VL_RTC_ResumeAudioMixing",
    "VL_RTC_ResumeAudioFile",
    "VL_RTC_IsPlayMixMyself",
    "VL_RTC_IsMixWithMicrophone",
    "VL_RTC_AdjustAudioMixingVolume",
    "VL_RTC_AdjustAudioMixingPlayoutVolume",
    "VL_RTC_AdjustAudioMixingPublishVolume",
    "VL_RTC_GetAudioMixingVolume",
    "VL_RTC_GetAudioMixingPlayoutVolume",
    "VL_RTC_GetAudioMixingPublishVolume",
    "VL_RTC_GetAudioMixingDuration",
    "VL_RTC_GetAudioMixingCurrentPosition",
    "VL_RTC_SetAudioMixingPosition",
    "VL_RTC_RegisterAudioMixingStateHandler",
    // Sound effects
    "VL_RTC_GetEffectsVolume",
    "VL_RTC_SetEffectsVolume",
    "VL_RTC_GetVolumeOfEffect",
    "VL_RTC_SetVolumeOfEffect",
    "VL_RTC_PlayEffect",
    "VL_RTC_StopEffect",
    "VL_RTC_StopAllEffects",
    "VL_RTC_PreloadEffect",
    "VL_RTC_UnloadEffect",
    "VL_RTC_PauseEffect",
    "VL_RTC_PauseAllEffects",
    "VL_RTC_ResumeEffect",
    "VL_RTC_ResumeAllEffects",
    "VL_RTC_GetEffectCurrentPosition",
    "VL_RTC_SetEffectPosition",
    "VL_RTC_GetEffectDuration",
    // Publish stream, proxy, parameters, statistics
    "VL_RTC_StartPublishStream",
    "VL_RTC_UpdateTransCoding",
    "VL_RTC_StopPublishStream",
    "VL_RTC_SetNetProxy",
    "VL_RTC_SetParameters",
    "VL_RTC_SetStatsInterval",
};

// The other functions an application may call: the C++ interface's entry
// points, handle getters and the platform glue's domain registration, the
// glue the Objective-C library calls and the own coders' interfaces.
const char *const kOtherExports[] = {
    "createVRtcEngine",
    "getVRtcEngine",
    "getVersion",
    "testConfig",
    "VRTCSetPlatformFolders",
    "_ZNK15IVRTCEngineImpl9getHandleEv",      // IVRTCEngineImpl::getHandle() const
    "_ZNK19IVRTCConnectionImpl9getHandleEv",  // IVRTCConnectionImpl::getHandle() const
    // A hold on a connection's room handle, for the Objective-C connection.
    "_Z22VRTCConnectionHandleOfPN6velora3rtc15IVRTCConnectionE",
    "_Z18VRTCConnectionHoldi",
    // The network watcher, for the reachability monitors.
    "_Z23VRTCNetworkWatcherCountv",
    "_Z25VRTCNetworkWatcherReportsv",
    "_Z22VRTCNetworkWatcherPokev",
    "_Z24VRTCNetworkWatcherListenSt8functionIFvvEE",
    "_Z20VRTCConnectionUnholdi",
    // The platform port and the interface list, for the Objective-C
    // interface's platform object (libDODADAdirevObjC.so).
    "_Z22VRTCGetPlatformAdaptorv",
    "_Z22VRTCSetPlatformAdaptorPK19VRTCPlatformAdaptor",
    "_Z18VRTCListInterfacesB5cxx11v",
    "_Z18VRTCLocalAddressesRKSt6vectorISt4pairINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES6_ESaIS7_EE",
    "_Z17VRTCNetworkStatusRKSt3mapINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES5_St4lessIS5_ESaISt4pairIKS5_S5_EEE",
    // The own H.264 encoder's interface and its picture quality helper.
    "IVL264E_Create",
    "IVL264E_Control",
    "IVL264E_Encode",
    "IVL264E_GetSpsPps",
    "IVL264E_GetLongIndex",
    "IVL264E_GetVersion",
    "IVL264E_Delete",
    "CalculateMBPSNRFunc",
    // The encoder's stand-alone pre-analysis.
    "IVL264PreA_Create",
    "IVL264_PreAnalyse",
    "IVL264PreA_Delete",
    // The own H.264 decoder's interface and its stream-information parsers.
    "IVL264D_Create",
    "IVL264D_Decode",
    "IVL264D_Delete",
    "IVL264D_GetVersion",
    "IVL264D_GetLongIndex",
    "IVL264D_DecodeSpsPps",
    "IVL264D_DecodeSliceHeader",
    // The codec interface's processor queries.
    "VL264E_GetHostCpuType",
    "VL264E_IsHostVendorCpu",
    // The own H.265 decoder's interface and its heap helpers.
    "IVL265D_Create",
    "IVL265D_DecodeAU",
    "IVL265D_DecodeFrame",
    "IVL265D_Delete",
    "IVL265D_GetVersion",
    "H265D_Malloc",
    "H265D_Free",
};

// The shared library of this build: <build>/src/, the test program lives in
// <build>/tests/flat_api/.
std::filesystem::path LibraryPath()
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return self.parent_path().parent_path().parent_path() / "src" / "libDODADAdirev.so";
}

template <typename T>
bool ReadAt(const std::vector<char> &image, uint64_t offset, T *out)
{
    if (offset > image.size() || image.size() - offset < sizeof(T)) {
        return false;
    }
    std::memcpy(out, image.data() + offset, sizeof(T));
    return true;
}

// Names of the defined functions of default visibility in the dynamic
// symbol table of a 64-bit ELF file (with weak ones, such as template
// instances of the standard library, unless strongOnly; with every defined
// symbol an application could bind to, of any type and of default or
// protected visibility, when anySymbol); false when the file cannot be read
// as one.
bool ExportedFunctions(const std::filesystem::path &path, std::set<std::string> *names, bool strongOnly = false,
                       bool anySymbol = false)
{
    // Read whole in one call: the library is tens of megabytes, too much
    // to take a character at a time under the sanitizers.
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    if (error || !file) {
        return false;
    }
    std::vector<char> image(static_cast<size_t>(size));
    if (!file.read(image.data(), static_cast<std::streamsize>(image.size()))) {
        return false;
    }
    Elf64_Ehdr header{};
    if (!ReadAt(image, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)) {
        return false;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i) {
        if (!ReadAt(image, header.e_shoff + i * sizeof(Elf64_Shdr), &sections[i])) {
            return false;
        }
    }
    for (const Elf64_Shdr &symtab : sections) {
        if (symtab.sh_type != SHT_DYNSYM || symtab.sh_link >= sections.size()) {
            continue;
        }
        const Elf64_Shdr &strtab = sections[symtab.sh_link];
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= symtab.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym{};
            if (!ReadAt(image, symtab.sh_offset + at, &sym) || sym.st_name >= strtab.sh_size) {
                return false;
            }
            const unsigned visibility = ELF64_ST_VISIBILITY(sym.st_other);
            const bool visible = (visibility == STV_DEFAULT || (anySymbol && visibility == STV_PROTECTED)) &&
                                 (ELF64_ST_BIND(sym.st_info) == STB_GLOBAL ||
                                  (!strongOnly && ELF64_ST_BIND(sym.st_info) == STB_WEAK));
            const bool wanted = anySymbol || ELF64_ST_TYPE(sym.st_info) == STT_FUNC;
            if (sym.st_shndx != SHN_UNDEF && wanted && visible) {
                const char *name = image.data() + strtab.sh_offset + sym.st_name;
                names->insert(std::string(name, strnlen(name, strtab.sh_size - sym.st_name)));
            }
        }
        return true;
    }
    return false;
}

// The names of a that are not in b, each after a blank.
std::string Missing(const std::set<std::string> &a, const std::set<std::string> &b)
{
    std::string missing;
    for (const std::string &name : a) {
        if (b.count(name) == 0) {
            missing += " " + name;
        }
    }
    return missing;
}

TEST(FlatExports, EveryFlatFunctionIsExportedUnderItsName)
{
    const std::set<std::string> expected(std::begin(kExpectedExports), std::end(kExpectedExports));
    ASSERT_EQ(expected.size(), 186U) << "the list names each flat function once";

    const std::filesystem::path library = LibraryPath();
    ASSERT_TRUE(std::filesystem::exists(library)) << library << " is built with the DODADAdirev target";
    std::set<std::string> exported;
    ASSERT_TRUE(ExportedFunctions(library, &exported)) << library;

    EXPECT_EQ(Missing(expected, exported), "") << "not exported";

    std::string unexpected;
    for (const std::string &name : exported) {
        if (name.rfind("VL_RTC_", 0) == 0 && expected.count(name) == 0) {
            unexpected += " " + name;
        }
    }
    EXPECT_TRUE(unexpected.empty()) << "exported but not a flat function:" << unexpected;
}

TEST(FlatExports, TheLibraryDefinesNoOtherFunctionForApplications)
{
    std::set<std::string> expected(std::begin(kExpectedExports), std::end(kExpectedExports));
    expected.insert(std::begin(kOtherExports), std::end(kOtherExports));

    const std::filesystem::path library = LibraryPath();
    std::set<std::string> exported;
    ASSERT_TRUE(ExportedFunctions(library, &exported, true)) << library;

    EXPECT_EQ(Missing(expected, exported), "") << "not exported";
    EXPECT_EQ(Missing(exported, expected), "") << "exported but not part of the interface";
}

// The library's insides under plain names an application or another
// library may well use too: none is in the dynamic symbol table, of any
// type or visibility, so neither side can be bound to the other's.
TEST(FlatExports, NoNameOfTheLibrarysInsidesIsExported)
{
    const char *const kInside[] = {
        "Initialize", "InitializeDown", "Process", "ProcessDown", "Release", "ReleaseDown", "InitFlag",
        "InitFlagDown", "vp_", "vpdn_", "GetSDKVersion", "memcpy_s", "memmove_s", "memset_s", "memcpy_sOptAsm",
        "strcpy_s", "snprintf_s", "VL_ZRT_OPUS_encode", "VL_ZRT_OPUS_decoder_create", "RtcLogGetLogFunc",
    };
    std::set<std::string> exported;
    ASSERT_TRUE(ExportedFunctions(LibraryPath(), &exported, false, true));
    for (const char *name : kInside) {
        EXPECT_EQ(exported.count(name), 0U) << name << " is exported";
    }
    for (const std::string &name : exported) {
        EXPECT_NE(name.rfind("_ZN6dodada", 0), 0U) << name << " (a name of the library's own namespace) is exported";
    }
}

}  // namespace
