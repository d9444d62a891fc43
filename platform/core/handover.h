#pragma once

#include <QObject>
#include <QString>
#include <memory>

// The way a second start hands a file to the copy that runs: a channel of
// the user's own beside the single-instance guard, which nobody else can
// reach. On Linux a Unix socket in the guard's private folder whose peers
// must be of our user; on Windows a named pipe of the user's session that
// only the user may open and no other machine may reach.
class THandOver : public QObject {
    Q_OBJECT

public:
    explicit THandOver(QObject* parent = nullptr);
    ~THandOver() override;

    // Opens the channel of that name for the rest of this object's life;
    // only the holder of the guard of the same name may call it. False when
    // it cannot be opened: the program then runs without it, and a second
    // start with a file is refused as one without.
    bool Listen(const QString& name);

    // Hands an absolute path to the copy listening under that name and
    // waits up to timeoutMs for it to take the path. A channel not there yet
    // (the copy is still starting) is tried again meanwhile. False when no
    // copy of ours took it. The running copy is allowed to come to the
    // front.
    static bool Send(const QString& name, const QString& path, int timeoutMs);

    // The longest path taken, in bytes as sent.
    static constexpr int kMaxMessage = 64 * 1024;

    // How long a second start waits for the running copy.
    static constexpr int kSendTimeoutMs = 5000;

signals:
    // A path another start handed over: absolute, whole, not yet checked
    // as a file.
    void Received(const QString& path);

private:
    struct TChannel;
    std::unique_ptr<TChannel> m_channel;
};

// Whether a path that came through the channel may be passed on: not empty,
// absolute, with no NUL in it.
bool AcceptableHandedOverPath(const QString& path);
