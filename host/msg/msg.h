// Host message and diagnostics services: internal errors, debug channels,
// numbered user messages and their registration.
//
// Everything here is thread-safe. Posted messages and debug lines are kept in
// memory (and echoed to stderr when asked) so that tests and the command-line
// host can read them back.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <exception>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Internal errors
// ---------------------------------------------------------------------------

// The one exception every internal error raises. It carries the failed
// expression (or the formatted message), the sub-system tag, the file and the
// line, and travels out of TBB loops unchanged (it is copyable).
class MSG_INTERNAL_ERROR_EXCEPTION : public std::exception
{
public:
    MSG_INTERNAL_ERROR_EXCEPTION(std::string expression, std::string sub_system, std::string file, int line);

    const char* what() const noexcept override { return m_what.c_str(); }
    const std::string& expression() const { return m_expression; }
    const std::string& sub_system() const { return m_sub_system; }
    const std::string& file() const { return m_file; }
    int line() const { return m_line; }

private:
    std::string m_expression;
    std::string m_sub_system;
    std::string m_file;
    int m_line;
    std::string m_what;
};

struct MSG_INTERNAL_ERROR
{
    // Reports a fatal internal error; never returns (throws
    // MSG_INTERNAL_ERROR_EXCEPTION).
    [[noreturn]] static void report(const char* expression, const char* sub_system, const char* file, int line);
    [[noreturn]] static void report_varg(const char* sub_system, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
};

// Fails with an internal error unless expr holds. `file` names the reporting
// source (or header, for the container library).
#define MSG_CHECK_IN(expr, sub_system, file)                                                                           \
    ((expr) ? static_cast<void>(0) : MSG_INTERNAL_ERROR::report(#expr, sub_system, file, __LINE__))

// ---------------------------------------------------------------------------
// Debug channels
// ---------------------------------------------------------------------------

enum MSG_D_LEVEL
{
    MSG_D_LEVEL_0 = 0,
    MSG_D_LEVEL_1 = 1,
    MSG_D_LEVEL_2 = 2,
    MSG_D_LEVEL_3 = 3,
};

// Posts one formatted line under the sub-system tag at the level. The line is
// recorded when the channel named by the tag (lower case) is on and the level
// does not exceed the channel's level.
void msg_local_vdebug(const char* sub_system, MSG_D_LEVEL level, const char* format, va_list args);
void msg_local_debug(const char* sub_system, MSG_D_LEVEL level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

struct MSG_DEBUG_LINE
{
    std::string tag;
    int level;
    std::string text;
};

// ---------------------------------------------------------------------------
// Numbered messages
// ---------------------------------------------------------------------------

enum MSG_POST_TYPE
{
    MSG_POST_TYPE_ERROR = 0,
    MSG_POST_TYPE_INFO = 1,
};

struct MSG_POSTED
{
    MSG_POST_TYPE type;
    unsigned int id;
    std::string text;
};

class MSG_BASE
{
public:
    virtual ~MSG_BASE() = default;

    // Renders the catalogue string "TEXT/NAME" with its arguments. TEXT holds
    // placeholders "%N!fmt!" (N counts from 1, fmt a printf conversion such as
    // "s", "d" or "u"); each takes the N-th argument. Text after the last '/'
    // (the catalogue entry's name) is not part of the message.
    void fill_args(const char* catalogue, va_list args);
    void set_id(unsigned int id) { m_id = id; }
    unsigned int get_id() const { return m_id; }
    const std::string& get_text() const { return m_text; }

    // Posts the message to the host's message list.
    virtual void post();

protected:
    explicit MSG_BASE(MSG_POST_TYPE type) : m_type(type) {}

private:
    MSG_POST_TYPE m_type;
    unsigned int m_id = 0;
    std::string m_text;
};

class MSG_I : public MSG_BASE
{
public:
    MSG_I() : MSG_BASE(MSG_POST_TYPE_INFO) {}
};

class MSG_E : public MSG_BASE
{
public:
    MSG_E() : MSG_BASE(MSG_POST_TYPE_ERROR) {}
};

// An information message whose posting does nothing (a suppressed id).
class MSG_I_NULL : public MSG_I
{
public:
    void post() override {}
};

class MSG_D : public MSG_BASE
{
public:
    MSG_D() : MSG_BASE(MSG_POST_TYPE_INFO) {}
    void post() override;

    // Whether the debug channel `channel` is on.
    static bool debug_messages_enabled(const char* channel);
    // Whether the channel is on at `level` or above.
    static bool debug_messages_enabled(const char* channel, int level);
};

// The message index: which information ids are suppressed.
class MSG_INDEX
{
public:
    static MSG_INDEX& get_default_index();
    bool is_suppressed(unsigned int id) const;

    // Host API (also used by tests).
    void suppress(unsigned int id);
    void unsuppress(unsigned int id);
};

// Registers message ids with their post types for the object's lifetime.
class MSG_ID_REGISTRAR
{
public:
    MSG_ID_REGISTRAR(const unsigned int* ids, const MSG_POST_TYPE* post_types, unsigned long count);
    ~MSG_ID_REGISTRAR();
    MSG_ID_REGISTRAR(const MSG_ID_REGISTRAR&) = delete;
    MSG_ID_REGISTRAR& operator=(const MSG_ID_REGISTRAR&) = delete;

private:
    std::vector<unsigned int> m_ids;
};

// ---------------------------------------------------------------------------
// Host-side API: what the command-line host and the tests read and set.
// ---------------------------------------------------------------------------

// Turns the debug channel on up to `level` (negative turns it off).
void msg_set_debug_channel(const std::string& channel, int level);
// The debug channels the host and the engine write to, in lower case.
const std::vector<std::string>& msg_known_debug_channels();
std::vector<MSG_DEBUG_LINE> msg_debug_lines();
std::vector<MSG_POSTED> msg_posted_messages();
// Registered post type of an id; false when the id is not registered.
bool msg_registered_post_type(unsigned int id, MSG_POST_TYPE* type);
// Forget recorded messages and debug lines.
void msg_clear_records();
// Echo posted messages (and recorded debug lines) to stderr as they arrive.
void msg_set_echo(bool on);

// ---------------------------------------------------------------------------
// Internal errors caught at an entry point (msg_post_internal.cpp)
// ---------------------------------------------------------------------------

// Posts an internal error that an entry point caught and did not let
// through: an error message without an id whose text is the error's what().
void msg_post_internal_error(const MSG_INTERNAL_ERROR_EXCEPTION& error);
// Host side: how many internal errors were posted since the records were
// last cleared.
int msg_posted_internal_error_count();
