// The names beside a bulletin's target: its temporary, named or anonymous, and the fresh names
// the commit's steps move files aside to.
#pragma once

#include <span>

#include "platform/bulletin_file.h"
#include "platform/file_identity.h"

namespace korven::platform {

// Whether this user may replace or remove the target's name: in a sticky folder only the
// owner of the file or of the folder may (or root), elsewhere anyone who may write the folder.
bool may_replace_target(const BulletinFile& file);

// A name for a temporary beside the target that always fits the file-name limit: a dot, as
// much of the target's name as fits, ".korven-" and six random characters.
bool temporary_name(const BulletinFile& file, std::span<char> out);

// Fills the last six characters of a temporary's name ("XXXXXX") anew.
void randomise_name(std::span<char> path);

// Opens an anonymous temporary in the target's folder, else a named one.
bool open_temporary(BulletinFile& file);

// Gives an anonymous temporary a name beside its target, so that it can be exchanged.
bool name_temporary(BulletinFile& file);

// The file a temporary is, named or anonymous, looked at before it is moved: a look at the
// target afterwards may find another run's file already.
FileIdentity identity_of_temporary(const BulletinFile& file);

// The file at path itself, a link not followed; unknown when there is none.
FileIdentity identity_of_name(const char* path);

// Moves what is at from to a fresh name beside the target (aside), which nothing else has: a
// move that cannot replace anything.
bool move_aside(const BulletinFile& file, const char* from, std::span<char> aside);

// Gives the file at from the name to, which is not to be taken from another file: a second
// name where the file system has them (refused when to exists), else a rename.
bool move_without_replacing(const char* from, const char* to);

}  // namespace korven::platform
