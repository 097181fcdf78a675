#pragma once
// Fatal-signal handler: on a crash the process writes a dump (signal, fault address and a
// backtrace of the crashing thread) into a file of the current folder and then ends with
// the same signal, so the exit status still tells what happened.

// Writes the dump of the current thread into strPath (replaced when it exists).
// nSignal and pFaultAddress describe the fault; safe to call from a signal handler.
void WriteCrashDump(const char* pszPath, int nSignal, const void* pFaultAddress);

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, writing pszPath
// (the text is copied; a relative name lands in the current working folder at crash time).
void InstallCrashHandler(const char* pszPath = "Test.dmp");
