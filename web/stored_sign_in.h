// The stored sign-in ("web-signin.bin", written by the site's own installer, only read and
// deleted here), the signed-in name ("web-user.txt") and signing out.
#pragma once

#include <QString>
#include <functional>

#include "web/secret.h"

class QWidget;

namespace checkout {

struct StoredSignIn {
    SecretString token;  // exactly 43 token bytes, or empty
    QString user;
};

// The stored sign-in of folder; both empty when the file is missing, empty, over 4096 bytes,
// cannot be unprotected or holds no valid token.
StoredSignIn ReadStoredSignIn(const QString& folder);

// The first line of folder/web-user.txt as written (at most 64 UTF-16 units); empty when absent.
QString ReadWebUserName(const QString& folder);
// Writes name and a line feed to folder/web-user.txt (the folder made when missing).
void WriteWebUserName(const QString& folder, const QString& name);

namespace web {

// The signed-in player's name, empty when nobody is signed in.
QString GetSignedInName(const QString& dataFolderOverride);

// Deletes both sign-in files, empties the game's remembered-user file, then deletes every
// cookie of the site's two hosts; done gets the number deleted, or -1 when a sign-out already
// runs or the cookie store cannot be reached.
void SignOutWeb(QWidget* owner, const QString& gameUserFile, std::function<void(int)> done,
                const QString& dataFolderOverride, const QString& webViewFolderOverride);

}  // namespace web

}  // namespace checkout
