/* norvane_age.h: the C interface of norvane_age, the writer of the age file format
 * (age-encryption.org/v1), for the export of legacy norvane files to a modern, authenticated
 * format that today's age clients read. C99 and C++.
 *
 * norvane_age is a library of its own beside norvane40 and norvane30 (it does not link them,
 * and they do not link it). It writes what an age client decrypts: the header (version line,
 * one stanza per recipient, the header MAC), the payload nonce and the payload in chunks of
 * 64 KiB under ChaCha20-Poly1305, optionally in age's PEM armor. Recipients are X25519 keys
 * ("age1..." as age-keygen prints them) or one passphrase (the scrypt type). The primitives
 * and the random source are OpenSSL's libcrypto and the operating system's; the library does
 * only the encodings and the framing. It is not built where libcrypto is missing (the
 * Windows builds).
 *
 * The conventions are those of norvane_c.h:
 * - Every function that can fail returns a status: NV_AGE_OK (0) or a negative NV_AGE_E_*
 *   code. No C++ exception leaves a function. After a failure, nv_age_last_error_code() and
 *   nv_age_last_error_message() tell what failed, per thread; a success leaves them as they
 *   are. The codes that mean the same as in norvane_c.h have the same values.
 * - Handles are opaque; nv_age_writer_create has nv_age_writer_destroy, which accepts NULL
 *   and wipes the writer. One handle serves one thread at a time; different handles may be
 *   used on different threads at once.
 * - The caller owns every buffer; nothing returned is to be freed by the caller.
 * - Secrets (the passphrase, the file key, every key derived from it, the buffered plain
 *   text) are wiped with OPENSSL_cleanse once they are no longer needed. Messages never
 *   quote a recipient, a passphrase or data.
 */
#ifndef NORVANE_AGE_NORVANE_AGE_H
#define NORVANE_AGE_NORVANE_AGE_H

#include <stddef.h>
#include <stdint.h>

#if defined(NORVANE_AGE_STATIC)
#define NV_AGE_API
#elif defined(NORVANE_AGE_BUILDING) && (defined(__GNUC__) || defined(__clang__))
#define NV_AGE_API __attribute__((visibility("default")))
#else
#define NV_AGE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ------------------------------------------------------------------------ */

#define NV_AGE_OK 0
#define NV_AGE_E_WRITE (-5)             /* the write callback reported a failure */
#define NV_AGE_E_NO_MEMORY (-8)         /* out of memory */
#define NV_AGE_E_INVALID_ARGUMENT (-9)  /* a NULL handle or pointer, a value out of range */
#define NV_AGE_E_BUFFER_TOO_SMALL (-10) /* nv_age_last_error_copy: the buffer is too small */
#define NV_AGE_E_UNKNOWN (-15)          /* a failure of no known kind */
#define NV_AGE_E_RECIPIENT (-20)        /* not a usable X25519 recipient ("age1...") */
#define NV_AGE_E_STATE (-21)            /* a call out of order (see the writer's life below) */
#define NV_AGE_E_CRYPTO (-22)           /* libcrypto or the system's random source failed */
#define NV_AGE_E_PASSPHRASE (-23)       /* an empty passphrase, a passphrase beside recipients */

/* The version of this interface; a binding can refuse a library older than it needs. */
#define NV_AGE_API_VERSION 1

/* The payload's chunk of plain text, and what each chunk adds (the Poly1305 tag). */
#define NV_AGE_CHUNK_SIZE 65536
#define NV_AGE_TAG_SIZE 16
/* The scrypt work factor (base-two logarithm of N) that age itself uses, and the range
 * accepted: age clients refuse to decrypt above 22 by default. */
#define NV_AGE_SCRYPT_DEFAULT_LOG2 18
#define NV_AGE_SCRYPT_MAX_LOG2 22

/* The name of a status code ("NV_AGE_OK", "NV_AGE_E_RECIPIENT", ...; "NV_AGE_E_UNKNOWN" for
 * any other value). Static text; cannot fail. */
NV_AGE_API const char* nv_age_status_name(int status);
/* The code of this thread's last failure (NV_AGE_OK when none has happened). Cannot fail. */
NV_AGE_API int nv_age_last_error_code(void);
/* The message of this thread's last failure, zero-terminated ("" when none). Valid until the
 * next failing call on this thread. Cannot fail. */
NV_AGE_API const char* nv_age_last_error_message(void);
/* Copies the last failure's message with its terminating zero into buffer (size bytes) and
 * stores the size that needs in *needed (needed may be NULL). NULL buffer: size only. Too
 * small: NV_AGE_E_BUFFER_TOO_SMALL, nothing written. Does not change the last error. */
NV_AGE_API int nv_age_last_error_copy(char* buffer, size_t size, size_t* needed);
/* NV_AGE_API_VERSION of the loaded library. Cannot fail. */
NV_AGE_API int nv_age_api_version(void);

/* Checks that text (len bytes, no zero needed) is an X25519 recipient as age-keygen prints
 * it: "age1" and 58 more characters of Bech32, all lower case or all upper case, with a valid
 * checksum, holding a 32-byte key. NV_AGE_OK, or NV_AGE_E_RECIPIENT with the reason (a
 * secret key given by mistake is named as such). Leading and trailing blanks are not
 * accepted: the caller trims lines it reads. */
NV_AGE_API int nv_age_recipient_check(const char* text, size_t len);

/* ---- The writer ---------------------------------------------------------------------------
 *
 * Life of a writer: create; configure (add_recipient one or more times, or set_passphrase
 * once; set_armor); start (draws the file key and writes the header); write any number of
 * times; finish (writes the last chunk and the armor's end). After finish, or after any
 * failure of start, write or finish, the writer only accepts destroy: every other call gives
 * NV_AGE_E_STATE. Output goes to the caller's write callback, in pieces of at most
 * NV_AGE_CHUNK_SIZE + NV_AGE_TAG_SIZE bytes (somewhat more for the armor's lines and the
 * header); nothing is written before start. What was written before a failure is an
 * incomplete age file, which every age client refuses: the caller discards it.
 *
 * Memory is fixed: about 200 KiB per writer, whatever the size of the data (a passphrase
 * costs 256 MiB during start at the default work factor, as in age). */

typedef struct nv_age_writer nv_age_writer;

/* Takes len bytes of output; returns 0 when all of them were taken, anything else on failure
 * (the writer then fails with NV_AGE_E_WRITE). */
typedef int (*nv_age_write_fn)(void* context, const uint8_t* data, size_t len);

/* A new writer in *out, with no recipient, binary output. */
NV_AGE_API int nv_age_writer_create(nv_age_writer** out);
/* Wipes and frees the writer. NULL is accepted. Always NV_AGE_OK. */
NV_AGE_API int nv_age_writer_destroy(nv_age_writer* writer);

/* Adds an X25519 recipient ("age1...", as nv_age_recipient_check accepts). Each recipient
 * gets a stanza of its own with a fresh ephemeral key. Refused beside a passphrase. */
NV_AGE_API int nv_age_writer_add_recipient(nv_age_writer* writer, const char* text, size_t len);
/* The file is for a passphrase (len > 0 bytes) instead of recipients: one scrypt stanza, with
 * work factor 2^log2_work_factor; 0 means NV_AGE_SCRYPT_DEFAULT_LOG2; 1 to
 * NV_AGE_SCRYPT_MAX_LOG2 else NV_AGE_E_INVALID_ARGUMENT. Refused beside recipients, or a
 * second time. The writer keeps a copy until start, then wipes it. */
NV_AGE_API int nv_age_writer_set_passphrase(nv_age_writer* writer, const uint8_t* passphrase,
                                            size_t len, int log2_work_factor);
/* Non-zero: the output is age's PEM armor ("-----BEGIN AGE ENCRYPTED FILE-----", lines of 64
 * characters of base64, the END line), which age -d reads as it is. */
NV_AGE_API int nv_age_writer_set_armor(nv_age_writer* writer, int armor);

/* Draws the file key and the payload nonce from the system's random source, wraps the key for
 * every recipient (or the passphrase) and writes the header and the nonce through write
 * (called with context). NV_AGE_E_STATE without any recipient or passphrase. */
NV_AGE_API int nv_age_writer_start(nv_age_writer* writer, nv_age_write_fn write, void* context);
/* Takes len bytes of plain text (data may be NULL when len is 0). Full chunks are enciphered
 * and written as soon as the next byte shows they are not the last. */
NV_AGE_API int nv_age_writer_write(nv_age_writer* writer, const uint8_t* data, size_t len);
/* Writes the last chunk (flagged as the last; for an empty text the one empty chunk) and the
 * armor's end; then wipes the keys. The output is complete when this returns NV_AGE_OK. */
NV_AGE_API int nv_age_writer_finish(nv_age_writer* writer);

/* The plain text taken so far (a progress count). */
NV_AGE_API int nv_age_writer_plain_size(const nv_age_writer* writer, uint64_t* size);

#ifdef __cplusplus
}
#endif

#endif /* NORVANE_AGE_NORVANE_AGE_H */
