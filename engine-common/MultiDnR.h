#pragma once
// Entry points of the engine library, with the C++ signatures the wizard
// resolves by their mangled names (EntryPoints.cpp defines them for either
// engine library).

#define MULTIDNR_API __attribute__((visibility("default")))

using MpCallback = void (*)(int port, int event, int value);

MULTIDNR_API void MP_Open(void);
MULTIDNR_API void MP_Close(void);
MULTIDNR_API const char* MP_GetSwType(void);
MULTIDNR_API const char* MP_GetSwVersion(void);
MULTIDNR_API void MP_SetCallback(void (*callback)(int port, int event, int value));
MULTIDNR_API int MP_GetDataFormat(void);
MULTIDNR_API short MP_ConvertData(char value);
MULTIDNR_API int MP_GetMaxNumPorts(void);
MULTIDNR_API int MP_GetIfSerialNo(int port);
MULTIDNR_API int MP_GetStatus(int port);
MULTIDNR_API int MP_GetCallState(int port);
MULTIDNR_API const char* MP_GetIfType(int port);
MULTIDNR_API void MP_SetAudioGain(int port, int channel, int gain);
MULTIDNR_API int MP_GetAudioData(int port, int length, char* unused1, char* unused2, char* buffer);
MULTIDNR_API void MP_AudioMonitor(int port, int on);
MULTIDNR_API void MP_AutoRecord(int port, int on);
MULTIDNR_API void MP_ControlMonitor(int port, int on);
MULTIDNR_API int MP_GetControlDataPBX(int port, int length, char* buffer);
MULTIDNR_API int MP_GetControlDataPhone(int port, int length, char* buffer);
MULTIDNR_API const char* MP_GetCallerID(int port);
MULTIDNR_API void MP_ControlAGC(int port, int on);
MULTIDNR_API void MP_ControlSpeaker(int port, int on);
MULTIDNR_API const char* MP_GetHwVersion(int port);
MULTIDNR_API const char* MP_GetHwType(int port);
MULTIDNR_API void MP_SetMicLevelBoost(int port, int boost);
MULTIDNR_API void MP_SetEarLevelBoost(int port, int boost);
MULTIDNR_API void MP_SetStartThreshold(int port, int threshold);
MULTIDNR_API int MP_GetMicLevelBoost(int port);
MULTIDNR_API int MP_GetEarLevelBoost(int port);
MULTIDNR_API int MP_GetIdleThreshold(int port);
MULTIDNR_API int MP_GetIdleTimeout(int port);
MULTIDNR_API int MP_GetMicTrigger(int port);
MULTIDNR_API int MP_GetEarTrigger(int port);
MULTIDNR_API void MP_SetLineGain(int port, int gain);
MULTIDNR_API int MP_GetLineGain(int port);
MULTIDNR_API void MP_SetEarGain(int port, int gain);
MULTIDNR_API void MP_SetMicGain(int port, int gain);
MULTIDNR_API int MP_GetEarGain(int port);
MULTIDNR_API int MP_GetMicGain(int port);
MULTIDNR_API void MP_SetPlaybackGain(int port, int gain);
MULTIDNR_API int MP_GetPlaybackGain(int port);
MULTIDNR_API int MP_GetEarThreshold(int port);
MULTIDNR_API int MP_GetMicThreshold(int port);
MULTIDNR_API int MP_GetDetectEarTrigger(int port);
MULTIDNR_API int MP_GetDetectMicTrigger(int port);
MULTIDNR_API void MP_SetMicTrigger(int port, int enabled, int threshold);
MULTIDNR_API void MP_SetEarTrigger(int port, int enabled, int threshold);
MULTIDNR_API void MP_SetIdle(int port, int timeoutSeconds, int idleValue);
MULTIDNR_API const char* MP_GetCallInfo(int port, int item);
MULTIDNR_API int MP_GetIntfName(int port, int index, const char* name, const char* description);
MULTIDNR_API int MP_DeviceCtrl(int port, int command, const char* argument);
