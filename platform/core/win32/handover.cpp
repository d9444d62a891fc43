#include "platform/core/handover.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <QWinEventNotifier>
#include <vector>

#include "platform/core/win32/winapi.h"

#include <aclapi.h>
#include <sddl.h>

// The sender writes the path, in UTF-16, as one message; the copy that runs
// answers one byte, kTaken, and uses the path only when that answer
// reached a sender still waiting for it. The pipe is made by the holder of
// the guard, first of its name, so that no one else's pipe can stand in for
// it; only our user may open it, and nobody on another machine.

namespace {

constexpr char kTaken = 1;
// A sender that has not said all by then is dropped.
constexpr int kPeerTimeoutMs = 5000;

// The user this process runs as, as a string ("S-1-5-21-…"); empty when
// the system does not say.
QString UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    TWinHandle held(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return {};
    const QString sid = QString::fromWCharArray(text);
    ::LocalFree(text);
    return sid;
}

// One pipe for each name, user and session, as the guard is one for each
// name and session.
std::wstring PipeName(const QString& name, const QString& sid) {
    DWORD session = 0;
    if (sid.isEmpty() || !::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return {};
    return QStringLiteral("\\\\.\\pipe\\robna_e-%1-%2-%3")
        .arg(name, sid, QString::number(session))
        .toStdWString();
}

// The pipe was made by a process of our own user.
bool OwnedBy(HANDLE pipe, const QString& sid) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    wchar_t* text = nullptr;
    const bool ours =
        owner && ::ConvertSidToStringSidW(owner, &text) && QString::fromWCharArray(text) == sid;
    if (text) ::LocalFree(text);
    ::LocalFree(descriptor);
    return ours;
}

// Waits up to the deadline for an overlapped operation; cancels it when it
// has not finished by then. The bytes moved, or -1.
long long Finished(HANDLE file, OVERLAPPED& operation, BOOL started,
                   const QDeadlineTimer& deadline) {
    if (!started && ::GetLastError() != ERROR_IO_PENDING) return -1;
    const qint64 left = deadline.remainingTime();
    if (::WaitForSingleObject(operation.hEvent, left < 0 ? INFINITE : DWORD(left)) != WAIT_OBJECT_0)
        ::CancelIo(file);
    DWORD moved = 0;
    return ::GetOverlappedResult(file, &operation, &moved, TRUE) ? (long long)moved : -1;
}

}  // namespace

struct THandOver::TChannel {
    enum class TState { Connecting, Reading };

    THandOver* Owner = nullptr;
    HANDLE Pipe = INVALID_HANDLE_VALUE;
    HANDLE Event = nullptr;
    OVERLAPPED Operation{};
    TState State = TState::Connecting;
    std::vector<char> Buffer = std::vector<char>(THandOver::kMaxMessage);
    QWinEventNotifier* Notifier = nullptr;
    QTimer* Stall = nullptr;

    ~TChannel() {
        if (Pipe != INVALID_HANDLE_VALUE) {
            ::CancelIo(Pipe);
            ::DisconnectNamedPipe(Pipe);
            ::WaitForSingleObject(Event, 1000);
            ::CloseHandle(Pipe);
        }
        if (Event) ::CloseHandle(Event);
    }

    void Start() {
        ::ResetEvent(Event);
        Operation = OVERLAPPED{};
        Operation.hEvent = Event;
    }

    void Connect() {
        State = TState::Connecting;
        Start();
        if (::ConnectNamedPipe(Pipe, &Operation)) return;  // the event says so
        switch (::GetLastError()) {
            case ERROR_IO_PENDING:
                return;
            case ERROR_PIPE_CONNECTED:
                return Read();
            default:
                // A sender that came and went before we looked: the next.
                ::DisconnectNamedPipe(Pipe);
                QTimer::singleShot(100, Notifier, [this] { Connect(); });
        }
    }

    void Read() {
        State = TState::Reading;
        Stall->start(kPeerTimeoutMs);
        Start();
        if (!::ReadFile(Pipe, Buffer.data(), DWORD(Buffer.size()), nullptr, &Operation) &&
            ::GetLastError() != ERROR_IO_PENDING && ::GetLastError() != ERROR_MORE_DATA)
            Drop();
    }

    // Ends the sender's connection and waits for the next; an operation
    // still under way ends with the connection.
    void Drop(bool underWay = false) {
        Stall->stop();
        ::CancelIo(Pipe);
        ::DisconnectNamedPipe(Pipe);
        if (underWay) ::WaitForSingleObject(Event, 1000);
        Connect();
    }

    void Done() {
        DWORD moved = 0;
        const BOOL ok = ::GetOverlappedResult(Pipe, &Operation, &moved, FALSE);
        if (!ok && ::GetLastError() == ERROR_IO_INCOMPLETE) return;
        ::ResetEvent(Event);
        switch (State) {
            case TState::Connecting:
                if (ok || ::GetLastError() == ERROR_PIPE_CONNECTED) return Read();
                return Drop();
            case TState::Reading: {
                Stall->stop();
                if (!ok || moved % 2 != 0) return Drop();
                const QString path =
                    QString::fromUtf16(reinterpret_cast<const char16_t*>(Buffer.data()), moved / 2);
                const bool taken = AcceptableHandedOverPath(path) && Answer();
                // The answer must reach the sender before the connection
                // goes; the sender is waiting for it.
                if (taken) ::FlushFileBuffers(Pipe);
                Drop();
                if (taken) emit Owner->Received(path);
                return;
            }
        }
    }

    // Tells the sender its path was taken; false when it is gone.
    bool Answer() {
        OVERLAPPED write{};
        write.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!write.hEvent) return false;
        const BOOL started = ::WriteFile(Pipe, &kTaken, 1, nullptr, &write);
        const bool sent = Finished(Pipe, write, started, QDeadlineTimer(1000)) == 1;
        ::CloseHandle(write.hEvent);
        return sent;
    }
};

THandOver::THandOver(QObject* parent) : QObject(parent) {}

THandOver::~THandOver() {
    // Nothing may wait on the event, or fire, once the pipe is gone.
    if (m_channel) {
        delete m_channel->Notifier;
        delete m_channel->Stall;
    }
}

bool THandOver::Listen(const QString& name) {
    if (m_channel) return false;
    const QString sid = UserSid();
    const std::wstring pipeName = PipeName(name, sid);
    if (pipeName.empty()) return false;
    // Our user alone, owner and only entry of the access list; nothing
    // inherited, and no one else may even read.
    const QString sddl = QStringLiteral("O:%1D:P(A;;GA;;;%1)").arg(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(sddl), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES security{sizeof(security), descriptor, FALSE};
    const HANDLE pipe = ::CreateNamedPipeW(
        pipeName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 512,
        DWORD(kMaxMessage), 0, &security);
    ::LocalFree(descriptor);
    if (pipe == INVALID_HANDLE_VALUE) return false;
    auto channel = std::make_unique<TChannel>();
    channel->Owner = this;
    channel->Pipe = pipe;
    channel->Event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!channel->Event) return false;
    channel->Notifier = new QWinEventNotifier(channel->Event, this);
    channel->Stall = new QTimer(this);
    channel->Stall->setSingleShot(true);
    TChannel* c = channel.get();
    connect(channel->Notifier, &QWinEventNotifier::activated, this, [c] { c->Done(); });
    connect(channel->Stall, &QTimer::timeout, this, [c] { c->Drop(true); });
    m_channel = std::move(channel);
    c->Connect();
    return true;
}

bool THandOver::Send(const QString& name, const QString& path, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    const QString sid = UserSid();
    const std::wstring pipeName = PipeName(name, sid);
    if (pipeName.empty() || path.isEmpty() || path.size() * 2 > kMaxMessage) return false;
    HANDLE opened = INVALID_HANDLE_VALUE;
    for (;;) {
        // The server may learn who we are, but not act as us.
        opened = ::CreateFileW(
            pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (opened != INVALID_HANDLE_VALUE) break;
        const DWORD err = ::GetLastError();
        if (deadline.hasExpired()) return false;
        if (err == ERROR_PIPE_BUSY)
            ::WaitNamedPipeW(pipeName.c_str(), DWORD(qMin<qint64>(deadline.remainingTime(), 200)));
        else if (err == ERROR_FILE_NOT_FOUND)
            ::Sleep(50);  // not there yet: the copy that holds the guard may be starting
        else
            return false;
    }
    TWinHandle pipe(opened);
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!::SetNamedPipeHandleState(pipe.Get(), &mode, nullptr, nullptr)) return false;
    // A pipe of someone else's would learn the path.
    if (!OwnedBy(pipe.Get(), sid)) return false;
    // The running copy may take the foreground, which the system grants
    // only to the program the user is working with: this one.
    ULONG server = 0;
    if (::GetNamedPipeServerProcessId(pipe.Get(), &server)) ::AllowSetForegroundWindow(server);

    TWinHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.Get()) return false;
    OVERLAPPED operation{};
    operation.hEvent = event.Get();
    const DWORD size = DWORD(path.size() * 2);
    if (Finished(pipe.Get(), operation,
                 ::WriteFile(pipe.Get(), path.utf16(), size, nullptr, &operation),
                 deadline) != size)
        return false;
    ::ResetEvent(event.Get());
    operation = OVERLAPPED{};
    operation.hEvent = event.Get();
    char answer = 0;
    return Finished(pipe.Get(), operation, ::ReadFile(pipe.Get(), &answer, 1, nullptr, &operation),
                    deadline) == 1 &&
           answer == kTaken;
}
