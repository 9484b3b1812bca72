#pragma once

#include <cstdint>

// The engine library's entry, as programs and the file managers' menu host
// call it: one operation (0 encrypt with a passphrase, 1 decrypt with a
// passphrase, 2 encrypt with a user key, 3 decrypt with a user key, 4 wipe,
// 5 preferences) over `files`, a list of full paths ended by a null
// pointer. `owner` is the window that owns the request: a widget of the
// calling program (as a pointer value), or 0. It shows the operation's
// dialog, then processes the files behind a progress window, and returns 0,
// or 2 when the dialog was cancelled or `op` is not an operation.
//
// Call it on the thread that runs (or will run) the application's events.
// A caller without a Qt application gets one, made on the first call and
// kept until the library is unloaded.
extern "C" __attribute__((visibility("default"))) int Proc(const char* const* files, int op,
                                                           std::uintptr_t owner);

// Proc for a caller that tells the person what the run left: once it has
// ended, `finished(path, context)` is called for each file it finished, in
// the run's order: the output written for an encryption or a decryption,
// the file removed for a wipe (see kv::finishedFiles). `finished` may be
// null.
extern "C" __attribute__((visibility("default"))) int ProcReport(
    const char* const* files, int op, std::uintptr_t owner, void (*finished)(const char* path, void* context),
    void* context);

// Presses Cancel in the operation this process runs, as its progress
// window's button does; returns 1 when one was running behind a progress
// window, 0 otherwise. Call it on the thread that runs the application's
// events (from an event the running operation delivers).
extern "C" __attribute__((visibility("default"))) int CancelProc(void);
