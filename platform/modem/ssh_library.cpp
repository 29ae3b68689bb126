// libssh and libcrypto, loaded when the first SSH call (or the first look at a known_hosts
// file) needs them: linked into the program, they and the Kerberos libraries behind libssh cost
// every start 1.3 ms, two thirds of its time to the first screen, and most runs make no SSH call.
//
// The functions the program calls are defined here under their own names; each finds the
// library's function by name the first time and calls it. Without the library (not installed)
// each gives its failure value, so a call fails with "cannot start a session" and a reason that
// says the library is missing, and a host key is not found in the file.
#include <dlfcn.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>

#include "platform/modem/ssh_library.h"

namespace zarnok {

namespace {

// The libraries by their sonames (those of libssh 0.10 and OpenSSL 3), once.
void* Library(const char* soname, std::string* why) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && why != nullptr) {
    const char* e = ::dlerror();
    *why = std::string("cannot load ") + soname + (e != nullptr ? std::string(": ") + e : std::string());
  }
  return handle;
}

std::string& LibsshProblem() {
  static std::string why;
  return why;
}

void* Libssh() {
  static void* const handle = Library("libssh.so.4", &LibsshProblem());
  return handle;
}

void* Libcrypto() {
  static void* const handle = Library("libcrypto.so.3", nullptr);
  return handle;
}

template <typename F>
F Find(void* library, const char* name) {
  return library != nullptr ? reinterpret_cast<F>(::dlsym(library, name)) : nullptr;
}

constexpr const char* kMissing = "the SSH library (libssh) is not installed";

}  // namespace

std::string SshLibraryProblem() {
  if (Libssh() != nullptr) return {};
  return LibsshProblem();
}

}  // namespace zarnok

using zarnok::Find;
using zarnok::Libcrypto;
using zarnok::Libssh;
using zarnok::kMissing;

extern "C" {

int ssh_blocking_flush(ssh_session session, int timeout) {
  static const auto real = Find<decltype(&ssh_blocking_flush)>(Libssh(), "ssh_blocking_flush");
  return real != nullptr ? real(session, timeout) : SSH_ERROR;
}

void ssh_channel_free(ssh_channel channel) {
  static const auto real = Find<decltype(&ssh_channel_free)>(Libssh(), "ssh_channel_free");
  if (real != nullptr) real(channel);
}

int ssh_channel_is_closed(ssh_channel channel) {
  static const auto real = Find<decltype(&ssh_channel_is_closed)>(Libssh(), "ssh_channel_is_closed");
  return real != nullptr ? real(channel) : SSH_ERROR;
}

int ssh_channel_is_eof(ssh_channel channel) {
  static const auto real = Find<decltype(&ssh_channel_is_eof)>(Libssh(), "ssh_channel_is_eof");
  return real != nullptr ? real(channel) : SSH_ERROR;
}

ssh_channel ssh_channel_new(ssh_session session) {
  static const auto real = Find<decltype(&ssh_channel_new)>(Libssh(), "ssh_channel_new");
  return real != nullptr ? real(session) : nullptr;
}

int ssh_channel_open_session(ssh_channel channel) {
  static const auto real = Find<decltype(&ssh_channel_open_session)>(Libssh(), "ssh_channel_open_session");
  return real != nullptr ? real(channel) : SSH_ERROR;
}

int ssh_channel_read_nonblocking(ssh_channel channel, void* dest, uint32_t count, int is_stderr) {
  static const auto real = Find<decltype(&ssh_channel_read_nonblocking)>(Libssh(), "ssh_channel_read_nonblocking");
  return real != nullptr ? real(channel, dest, count, is_stderr) : SSH_ERROR;
}

int ssh_channel_request_pty_size(ssh_channel channel, const char* term, int cols, int rows) {
  static const auto real = Find<decltype(&ssh_channel_request_pty_size)>(Libssh(), "ssh_channel_request_pty_size");
  return real != nullptr ? real(channel, term, cols, rows) : SSH_ERROR;
}

int ssh_channel_request_send_break(ssh_channel channel, uint32_t length) {
  static const auto real = Find<decltype(&ssh_channel_request_send_break)>(Libssh(), "ssh_channel_request_send_break");
  return real != nullptr ? real(channel, length) : SSH_ERROR;
}

int ssh_channel_request_shell(ssh_channel channel) {
  static const auto real = Find<decltype(&ssh_channel_request_shell)>(Libssh(), "ssh_channel_request_shell");
  return real != nullptr ? real(channel) : SSH_ERROR;
}

uint32_t ssh_channel_window_size(ssh_channel channel) {
  static const auto real = Find<decltype(&ssh_channel_window_size)>(Libssh(), "ssh_channel_window_size");
  return real != nullptr ? real(channel) : 0;
}

int ssh_channel_write(ssh_channel channel, const void* data, uint32_t len) {
  static const auto real = Find<decltype(&ssh_channel_write)>(Libssh(), "ssh_channel_write");
  return real != nullptr ? real(channel, data, len) : SSH_ERROR;
}

int ssh_connect(ssh_session session) {
  static const auto real = Find<decltype(&ssh_connect)>(Libssh(), "ssh_connect");
  return real != nullptr ? real(session) : SSH_ERROR;
}

void ssh_disconnect(ssh_session session) {
  static const auto real = Find<decltype(&ssh_disconnect)>(Libssh(), "ssh_disconnect");
  if (real != nullptr) real(session);
}

int ssh_event_add_session(ssh_event event, ssh_session session) {
  static const auto real = Find<decltype(&ssh_event_add_session)>(Libssh(), "ssh_event_add_session");
  return real != nullptr ? real(event, session) : SSH_ERROR;
}

int ssh_event_dopoll(ssh_event event, int timeout) {
  static const auto real = Find<decltype(&ssh_event_dopoll)>(Libssh(), "ssh_event_dopoll");
  return real != nullptr ? real(event, timeout) : SSH_ERROR;
}

void ssh_event_free(ssh_event event) {
  static const auto real = Find<decltype(&ssh_event_free)>(Libssh(), "ssh_event_free");
  if (real != nullptr) real(event);
}

ssh_event ssh_event_new(void) {
  static const auto real = Find<decltype(&ssh_event_new)>(Libssh(), "ssh_event_new");
  return real != nullptr ? real() : nullptr;
}

int ssh_event_remove_session(ssh_event event, ssh_session session) {
  static const auto real = Find<decltype(&ssh_event_remove_session)>(Libssh(), "ssh_event_remove_session");
  return real != nullptr ? real(event, session) : SSH_ERROR;
}

void ssh_free(ssh_session session) {
  static const auto real = Find<decltype(&ssh_free)>(Libssh(), "ssh_free");
  if (real != nullptr) real(session);
}

const char* ssh_get_error(void* error) {
  static const auto real = Find<decltype(&ssh_get_error)>(Libssh(), "ssh_get_error");
  return real != nullptr ? real(error) : kMissing;
}

socket_t ssh_get_fd(ssh_session session) {
  static const auto real = Find<decltype(&ssh_get_fd)>(Libssh(), "ssh_get_fd");
  return real != nullptr ? real(session) : SSH_INVALID_SOCKET;
}

int ssh_get_poll_flags(ssh_session session) {
  static const auto real = Find<decltype(&ssh_get_poll_flags)>(Libssh(), "ssh_get_poll_flags");
  return real != nullptr ? real(session) : SSH_ERROR;
}

int ssh_get_server_publickey(ssh_session session, ssh_key* key) {
  static const auto real = Find<decltype(&ssh_get_server_publickey)>(Libssh(), "ssh_get_server_publickey");
  return real != nullptr ? real(session, key) : SSH_ERROR;
}

int ssh_get_status(ssh_session session) {
  static const auto real = Find<decltype(&ssh_get_status)>(Libssh(), "ssh_get_status");
  return real != nullptr ? real(session) : SSH_ERROR;
}

int ssh_init(void) {
  static const auto real = Find<decltype(&ssh_init)>(Libssh(), "ssh_init");
  return real != nullptr ? real() : SSH_ERROR;
}

int ssh_is_connected(ssh_session session) {
  static const auto real = Find<decltype(&ssh_is_connected)>(Libssh(), "ssh_is_connected");
  return real != nullptr ? real(session) : SSH_ERROR;
}

void ssh_key_free(ssh_key key) {
  static const auto real = Find<decltype(&ssh_key_free)>(Libssh(), "ssh_key_free");
  if (real != nullptr) real(key);
}

ssh_session ssh_new(void) {
  static const auto real = Find<decltype(&ssh_new)>(Libssh(), "ssh_new");
  return real != nullptr ? real() : nullptr;
}

int ssh_options_set(ssh_session session, enum ssh_options_e type, const void* value) {
  static const auto real = Find<decltype(&ssh_options_set)>(Libssh(), "ssh_options_set");
  return real != nullptr ? real(session, type, value) : SSH_ERROR;
}

int ssh_pki_export_privkey_to_pubkey(const ssh_key privkey, ssh_key* pkey) {
  static const auto real = Find<decltype(&ssh_pki_export_privkey_to_pubkey)>(Libssh(), "ssh_pki_export_privkey_to_pubkey");
  return real != nullptr ? real(privkey, pkey) : SSH_ERROR;
}

int ssh_pki_export_pubkey_base64(const ssh_key key, char** b64_key) {
  static const auto real = Find<decltype(&ssh_pki_export_pubkey_base64)>(Libssh(), "ssh_pki_export_pubkey_base64");
  return real != nullptr ? real(key, b64_key) : SSH_ERROR;
}

int ssh_pki_import_privkey_file(const char* filename, const char* passphrase, ssh_auth_callback auth_fn, void* auth_data, ssh_key* pkey) {
  static const auto real = Find<decltype(&ssh_pki_import_privkey_file)>(Libssh(), "ssh_pki_import_privkey_file");
  return real != nullptr ? real(filename, passphrase, auth_fn, auth_data, pkey) : SSH_ERROR;
}

int ssh_pki_import_pubkey_file(const char* filename, ssh_key* pkey) {
  static const auto real = Find<decltype(&ssh_pki_import_pubkey_file)>(Libssh(), "ssh_pki_import_pubkey_file");
  return real != nullptr ? real(filename, pkey) : SSH_ERROR;
}

void ssh_set_blocking(ssh_session session, int blocking) {
  static const auto real = Find<decltype(&ssh_set_blocking)>(Libssh(), "ssh_set_blocking");
  if (real != nullptr) real(session, blocking);
}

void ssh_set_counters(ssh_session session, ssh_counter scounter, ssh_counter rcounter) {
  static const auto real = Find<decltype(&ssh_set_counters)>(Libssh(), "ssh_set_counters");
  if (real != nullptr) real(session, scounter, rcounter);
}

int ssh_set_log_callback(ssh_logging_callback cb) {
  static const auto real = Find<decltype(&ssh_set_log_callback)>(Libssh(), "ssh_set_log_callback");
  return real != nullptr ? real(cb) : SSH_ERROR;
}

int ssh_set_log_level(int level) {
  static const auto real = Find<decltype(&ssh_set_log_level)>(Libssh(), "ssh_set_log_level");
  return real != nullptr ? real(level) : SSH_ERROR;
}

void ssh_string_free_char(char* s) {
  static const auto real = Find<decltype(&ssh_string_free_char)>(Libssh(), "ssh_string_free_char");
  if (real != nullptr) real(s);
}

int ssh_userauth_agent(ssh_session session, const char* username) {
  static const auto real = Find<decltype(&ssh_userauth_agent)>(Libssh(), "ssh_userauth_agent");
  return real != nullptr ? real(session, username) : SSH_ERROR;
}

int ssh_userauth_kbdint(ssh_session session, const char* user, const char* submethods) {
  static const auto real = Find<decltype(&ssh_userauth_kbdint)>(Libssh(), "ssh_userauth_kbdint");
  return real != nullptr ? real(session, user, submethods) : SSH_ERROR;
}

const char* ssh_userauth_kbdint_getinstruction(ssh_session session) {
  static const auto real = Find<decltype(&ssh_userauth_kbdint_getinstruction)>(Libssh(), "ssh_userauth_kbdint_getinstruction");
  return real != nullptr ? real(session) : "";
}

const char* ssh_userauth_kbdint_getname(ssh_session session) {
  static const auto real = Find<decltype(&ssh_userauth_kbdint_getname)>(Libssh(), "ssh_userauth_kbdint_getname");
  return real != nullptr ? real(session) : "";
}

int ssh_userauth_kbdint_getnprompts(ssh_session session) {
  static const auto real = Find<decltype(&ssh_userauth_kbdint_getnprompts)>(Libssh(), "ssh_userauth_kbdint_getnprompts");
  return real != nullptr ? real(session) : SSH_ERROR;
}

const char* ssh_userauth_kbdint_getprompt(ssh_session session, unsigned int i, char* echo) {
  static const auto real = Find<decltype(&ssh_userauth_kbdint_getprompt)>(Libssh(), "ssh_userauth_kbdint_getprompt");
  return real != nullptr ? real(session, i, echo) : "";
}

int ssh_userauth_kbdint_setanswer(ssh_session session, unsigned int i, const char* answer) {
  static const auto real = Find<decltype(&ssh_userauth_kbdint_setanswer)>(Libssh(), "ssh_userauth_kbdint_setanswer");
  return real != nullptr ? real(session, i, answer) : SSH_ERROR;
}

int ssh_userauth_list(ssh_session session, const char* username) {
  static const auto real = Find<decltype(&ssh_userauth_list)>(Libssh(), "ssh_userauth_list");
  return real != nullptr ? real(session, username) : SSH_ERROR;
}

int ssh_userauth_none(ssh_session session, const char* username) {
  static const auto real = Find<decltype(&ssh_userauth_none)>(Libssh(), "ssh_userauth_none");
  return real != nullptr ? real(session, username) : SSH_ERROR;
}

int ssh_userauth_password(ssh_session session, const char* username, const char* password) {
  static const auto real = Find<decltype(&ssh_userauth_password)>(Libssh(), "ssh_userauth_password");
  return real != nullptr ? real(session, username, password) : SSH_ERROR;
}

int ssh_userauth_publickey(ssh_session session, const char* username, const ssh_key privkey) {
  static const auto real = Find<decltype(&ssh_userauth_publickey)>(Libssh(), "ssh_userauth_publickey");
  return real != nullptr ? real(session, username, privkey) : SSH_ERROR;
}

int ssh_userauth_try_publickey(ssh_session session, const char* username, const ssh_key pubkey) {
  static const auto real = Find<decltype(&ssh_userauth_try_publickey)>(Libssh(), "ssh_userauth_try_publickey");
  return real != nullptr ? real(session, username, pubkey) : SSH_ERROR;
}

unsigned char* HMAC(const EVP_MD* evp_md, const void* key, int key_len, const unsigned char* data, size_t data_len, unsigned char* md, unsigned int* md_len) {
  static const auto real = Find<decltype(&HMAC)>(Libcrypto(), "HMAC");
  return real != nullptr ? real(evp_md, key, key_len, data, data_len, md, md_len) : nullptr;
}

const EVP_MD* EVP_sha1(void) {
  static const auto real = Find<decltype(&EVP_sha1)>(Libcrypto(), "EVP_sha1");
  return real != nullptr ? real() : nullptr;
}

const EVP_MD* EVP_sha256(void) {
  static const auto real = Find<decltype(&EVP_sha256)>(Libcrypto(), "EVP_sha256");
  return real != nullptr ? real() : nullptr;
}

int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type, ENGINE* impl) {
  static const auto real = Find<decltype(&EVP_Digest)>(Libcrypto(), "EVP_Digest");
  return real != nullptr ? real(data, count, md, size, type, impl) : 0;
}

}  // extern "C"
