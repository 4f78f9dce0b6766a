// The file watcher where the system has no inotify: no notification, so the files are polled.
#include "tools/watch/file_watcher.h"

namespace vesperine {

FileWatcher::FileWatcher(Mode) {}

FileWatcher::~FileWatcher() = default;

// Never called: without a notification fd_ stays closed.
void FileWatcher::watchFolders() {}

bool FileWatcher::waitForNotice(int) { return false; }

}  // namespace vesperine
