#pragma once
// The object whose device and organization signals the widgets follow: the main window once
// it exists (it registers itself at construction and clears the link when it goes). Signals
// are matched by signature text; ids are 32-bit ints:
//   sig_LoginDevice(int), sig_LogoutDevice(int,int), sig_DelDevice(int,int),
//   sig_UpdateDevice(int), sig_DropDevice(int,int), sig_AddGroupOrg(int),
//   sig_DelGroupOrg(int), sig_EditGroupOrg(int), sig_DropGroup(int,int)

class QObject;

void SetMainWindowSignalSource(QObject* source);
QObject* MainWindowSignalSource();
