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

// Gives the calling thread an alternate signal stack of its own, so that the handler still
// runs (and writes the dump) when the thread overflows its stack. Every thread the program
// starts calls it first; the stack is released when the thread ends. Calling it again on the
// same thread does nothing.
void GuardThreadStack();
