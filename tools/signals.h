// The files an interrupted run must not leave behind.  The hidden
// temporary file of an output (renamed into place only when complete),
// the copy of an input read from a pipe or standard input, and the folder
// of a zip file's members are listed here
// while they exist; SIGINT, SIGTERM and SIGHUP remove every listed file
// and then end the run as the signal ends it (a shell's status 128 +
// signal).  This list is the command line's only process-wide state; the
// handler touches nothing but it and unlink(2), so it is safe whichever
// thread the signal lands on and whatever that thread was doing.
#ifndef TOOLS_SIGNALS_H
#define TOOLS_SIGNALS_H

#include <signal.h>

#include <string>

namespace gerbfilt {

// Sets up the handlers; once, at the start of the run.
void RemoveListedFilesOnSignals();

// While it lives, the three signals wait (blocked) on the calling thread:
// for the moment between a temporary file's creation and its listing, or
// its removal and its unlisting.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_; // the thread's mask before
};

// Lists path for removal on a signal; the entry to unlist it with, or -1
// when the list is full (the file is then not removed on a signal) or the
// path too long.
int ListForRemoval(const std::string& path);
// Lists a folder of the run's own for removal, with the files in it named
// 1, 2, ... up to the count SetListedFiles last gave (0 at first): a zip
// file's members taken out.  The entry, or -1 as ListForRemoval.
int ListFolderForRemoval(const std::string& path);
// The folder's files from 1 to count are removed with it on a signal; set
// before the file numbered count is made.
void SetListedFiles(int entry, int count);
// Takes the entry off the list (-1: nothing); the caller has removed or
// renamed the file (or the folder and its files).
void Unlist(int entry);

} // namespace gerbfilt

#endif
