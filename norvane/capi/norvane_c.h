/* norvane_c.h: the C interface of the norvane libraries (C99 and C++), for C programs and for
 * other languages (Python's ctypes, C#, VB, Delphi, ...).
 *
 * Rules that hold for every function below unless its comment says otherwise:
 * - The result is a status: NV_OK (0) on success, a negative NV_E_* code on failure. No C++
 *   exception ever leaves a function. After a failure, nv_last_error_code() and
 *   nv_last_error_message() tell what failed, per thread; a success leaves them as they are.
 *   A thread that ends inside a callback (pthread_exit, pthread_cancel) is unwound through the
 *   library to its start, as through any other function; the library's frames free what they
 *   hold on the way.
 * - Handles are opaque; each *_create has a *_destroy, which accepts NULL (and then does
 *   nothing). Destroying a handle twice, or using it after its destroy, is undefined, as for
 *   free().
 * - Threads: no handle may be used by two threads at once (the caller locks; a handle may pass
 *   from one thread to another in between). Calls that take a const handle (the *_get_* calls,
 *   nv_sha1_clone) may run on several threads at once while no other call uses that handle.
 *   Distinct handles, and the calls that take none (nv_sha1_digest, nv_table_*, the identity
 *   and status calls), may be used on any number of threads at once.
 * - Buffers are the caller's: nothing returned must be freed by the caller. Outputs of a size
 *   that depends on the data follow one pattern: the caller passes a buffer and its size and
 *   receives the size written in *out_len; with a NULL buffer only the size is computed (the
 *   call then still returns NV_OK); a buffer that is too small gives NV_E_BUFFER_TOO_SMALL,
 *   writes nothing and stores the size needed in *out_len.
 * - Keys and texts are byte strings with an explicit length (zero bytes allowed); outputs are
 *   not terminated by a zero byte. File names are zero-terminated, passed to the operating
 *   system as they are (UTF-8 on Linux): a name ends at its first zero byte, so a binding whose
 *   strings may hold one must refuse such a name itself rather than pass it on.
 * - Copies that the library makes of keys and texts are overwritten before they are freed.
 * - Calling convention: __stdcall on 32-bit Windows (exported under undecorated names, so
 *   C#, VB and Delphi declare them with their defaults), the C default everywhere else. The
 *   callbacks of nv_stream_callbacks use the same convention (NV_CALL).
 */
#ifndef NORVANE_CAPI_NORVANE_C_H
#define NORVANE_CAPI_NORVANE_C_H

#include <stddef.h>
#include <stdint.h>

#include "norvane/export.h"

#if defined(_WIN32) && !defined(_WIN64)
#define NV_CALL __stdcall
#else
#define NV_CALL
#endif

/* On 32-bit Windows the DLL's C names come from its .def file (undecorated), so the building
 * side does not mark them dllexport, which would add the decorated names as well. */
#if defined(NORVANE_BUILDING) && defined(_WIN32) && !defined(_WIN64) && !defined(NORVANE_STATIC)
#define NV_API
#else
#define NV_API NORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ------------------------------------------------------------------------ */

#define NV_OK 0
#define NV_E_EXCEPTION (-1)         /* norvane::Exception (no more specific kind), e.g. a bad key */
#define NV_E_CONVERT (-2)           /* EConvertError: an integer in a text did not convert */
#define NV_E_STREAM (-3)            /* EStreamError: a seek or resize failed */
#define NV_E_READ (-4)              /* EReadError: fewer bytes than needed could be read */
#define NV_E_WRITE (-5)             /* EWriteError: fewer bytes than needed could be written */
#define NV_E_FOPEN (-6)             /* EFOpenError: a file could not be opened */
#define NV_E_FCREATE (-7)           /* EFCreateError: a file could not be created */
#define NV_E_NO_MEMORY (-8)         /* out of memory (std::bad_alloc) */
#define NV_E_INVALID_ARGUMENT (-9)  /* a NULL handle or pointer, a size or value out of range */
#define NV_E_BUFFER_TOO_SMALL (-10) /* the output buffer is too small; *out_len is the need */
#define NV_E_MIN_SIZE (-11)         /* crMinSizeError: fewer than 8 bytes; nothing done */
#define NV_E_MOD_SIZE (-12)         /* crModSizeError: not a multiple of 8 bytes; nothing done */
#define NV_E_CIPHER_FAILURE (-13)   /* crFailure: a failure was caught while processing */
#define NV_E_FILE (-14)             /* a file operation failed without a more specific reason */
#define NV_E_UNKNOWN (-15)          /* a failure of no known kind */
/* The codec's checks (nv_writer, nv_reader, nv_encrypt_*, nv_decrypt_*), one code each; the
 * messages are fixed texts, listed in docs/file-formats.md. TRUNCATED: the input ends inside
 * the header or the IV, or a line has too few data characters; TRAILING: bytes after the
 * byte form, or a line has too many; FILL: the fill of the last block did not decipher to
 * zero (a wrong key or changed data); SEQUENCE: codec calls out of order (more or less text
 * than announced, a chained mode's data before its IV, a call after a failure). */
#define NV_E_FORMAT_VERSION (-16)     /* the byte form's version field is not 1 */
#define NV_E_FORMAT_MODE (-17)        /* the header's mode byte is none of NV_MODE_* */
#define NV_E_FORMAT_RESERVED (-18)    /* the header's reserved bytes 9 to 11 are not zero */
#define NV_E_FORMAT_LENGTH (-19)      /* the stored length is negative or beyond the data */
#define NV_E_FORMAT_TRUNCATED (-20)   /* the input ends too early */
#define NV_E_FORMAT_TRAILING (-21)    /* the input goes on after its end */
#define NV_E_FORMAT_FILL (-22)        /* wrong key or changed data */
#define NV_E_FORMAT_LINE_HEADER (-23) /* not "EHeader: " and four numbers */
#define NV_E_FORMAT_LINE_SIZE (-24)   /* the line's size field does not fit its byte form */
#define NV_E_FORMAT_TOO_LONG (-25)    /* a text too long for the form */
#define NV_E_FORMAT_SEQUENCE (-26)    /* codec calls out of order */
#define NV_E_FORMAT_UNKNOWN (-27)     /* neither the byte form nor a printable line */
#define NV_E_DIGEST_MISMATCH (-28)    /* the text's SHA-1 is not the one expected */

/* What confirmed the key of a deciphered text (nv_reader_key_check, the _checked calls).
 * The formats carry no check of their own: only the fill of a text whose length is not a
 * multiple of 8 (1 to 7 bytes that must decipher to zero; a wrong key passes it with a
 * chance of 1 in 2^(8 * fill bytes)), or a digest of the text known from elsewhere, tells a
 * wrong key from the right one. A text of a multiple of 8 bytes (the empty one too) has no
 * fill: any key deciphers it without a complaint. */
#define NV_KEY_UNCHECKED 0      /* no fill: nothing confirmed the key */
#define NV_KEY_CHECKED_FILL 1   /* the fill confirmed the key */
#define NV_KEY_CHECKED_DIGEST 2 /* the text's SHA-1 matched the expected one */

/* The version of this interface; a binding can refuse a library older than it needs. */
#define NV_API_VERSION 3

/* Sizes of the algorithms, in bytes. */
#define NV_BLOCK_SIZE 8 /* a block of the own cipher and of Blowfish */
#define NV_SHA1_DIGEST_SIZE 20
#define NV_SHA1_BLOCK_SIZE 64
#define NV_TABLE_FILE_SIZE 131088 /* the file that nv_table_save writes */

/* Modes of the own cipher: the ordinals that its formats store (ECB is 1, not 0). */
#define NV_MODE_OFB 0
#define NV_MODE_ECB 1
#define NV_MODE_CFB 2
#define NV_MODE_CBC 3

/* The file formats (docs/file-formats.md). The byte form: a header of NV_FORM_HEADER_SIZE
 * bytes (version at 0, text length at 4, both signed 32-bit little-endian; mode at 8; three
 * reserved zero bytes at 9), the text filled with zeros to whole blocks and enciphered, and
 * in a chained mode the IV (NV_IV_SIZE bytes) in clear behind it. The printable line:
 * NV_LINE_PREFIX, four numbers and a "." (the last number the byte form's size), then 4
 * characters from ";" to "z" for every 3 bytes of the byte form. */
#define NV_FORM_BYTES 0 /* the byte form */
#define NV_FORM_LINE 1  /* the printable line */
#define NV_FORM_VERSION 1
#define NV_FORM_HEADER_SIZE 12
#define NV_IV_SIZE 8
#define NV_LINE_PREFIX "EHeader: "
#define NV_MAX_BYTE_FORM_TEXT 2147483647 /* the longest text of the byte form */
#define NV_MAX_LINE_TEXT 2147483392      /* the longest text of a printable line */

/* Seek origins of nv_stream_callbacks.seek. */
#define NV_SEEK_BEGIN 0
#define NV_SEEK_CURRENT 1
#define NV_SEEK_END 2

/* ---- Errors and identity ----------------------------------------------------------------- */

/* The name of a status code ("NV_OK", "NV_E_READ", ...; "NV_E_UNKNOWN" for any other value).
 * Static text; cannot fail. */
NV_API const char* NV_CALL nv_status_name(int status);

/* The code of this thread's last failure (NV_OK when none has happened). Cannot fail. */
NV_API int NV_CALL nv_last_error_code(void);

/* The message of this thread's last failure, zero-terminated: the library's own message
 * ("SHA1: Not initialized", "Cannot open file ..."), or "" when none has happened; a zero
 * byte that the message quotes from the input reads as "?". Valid until the next failing
 * call on this thread. Cannot fail. */
NV_API const char* NV_CALL nv_last_error_message(void);

/* Copies the last failure's message with its terminating zero into buffer (size bytes) and
 * stores the size that needs, zero included, in *needed (needed may be NULL). NULL buffer:
 * size only. Too small: NV_E_BUFFER_TOO_SMALL, nothing written. Does not change the last
 * error itself. */
NV_API int NV_CALL nv_last_error_copy(char* buffer, size_t size, size_t* needed);

/* NV_API_VERSION of the loaded library. Cannot fail. */
NV_API int NV_CALL nv_api_version(void);
/* The host class library version that the loaded library was built for: 4 (norvane40) or 3
 * (norvane30). Cannot fail. */
NV_API int NV_CALL nv_host_version(void);
/* The loaded library's name, "norvane40" or "norvane30"; static text. Cannot fail. */
NV_API const char* NV_CALL nv_library_name(void);
/* The package version, for instance "1.0.0"; static text. Cannot fail. */
NV_API const char* NV_CALL nv_package_version(void);

/* The algorithms whose bulk operations have more than one implementation. */
#define NV_CPU_VESK 0
#define NV_CPU_SHA1 1
#define NV_CPU_BLOWFISH 2
/* The path the algorithm takes on this processor, as norvane::CpuPath names it ("scalar-lanes",
 * "avx2-gathers" or "avx512-gathers"; "portable", "ssse3", "avx2", "sha-ni" or "armv8-sha1";
 * "generic" or "bmi"); static text, "" for an unknown algorithm. Cannot fail. */
NV_API const char* NV_CALL nv_cpu_path(int algorithm);

/* ---- Choosing a path ---------------------------------------------------------------------- */

/* Makes the algorithm take the path called path (one of the names nv_cpu_path gives) from now
 * on, in every thread, as norvane::SetCpuPath does; NULL or "": the path the process started
 * with again. NV_E_INVALID_ARGUMENT, and nothing changes, for an unknown algorithm, a name
 * this build does not know or a path this processor cannot run (NORVANE_CPU_DISABLE counts
 * as the processor lacking what it names). Every path gives the same results. */
NV_API int NV_CALL nv_set_cpu_path(int algorithm, const char* path);
/* The names in NORVANE_CPU_DISABLE and NORVANE_CPU_PATH that the process did not take (an
 * unknown name, a path this processor cannot run), as norvane::CpuNamesRefused gives them:
 * one line each ending in a line break and naming the accepted words, "" when there is none.
 * Copied with its terminating zero into buffer as nv_last_error_copy does: the size needed,
 * zero included, in *needed (needed may be NULL); NULL buffer: size only; too small:
 * NV_E_BUFFER_TOO_SMALL, nothing written. The library never prints them itself. */
NV_API int NV_CALL nv_cpu_names_refused(char* buffer, size_t size, size_t* needed);

/* ---- The own cipher's front end (TZavidizCipher) ----------------------------------------- */

typedef struct nv_cipher nv_cipher;

/* A new cipher in *out: mode NV_MODE_ECB, IV all zero (not set). NV_E_NO_MEMORY on failure. */
NV_API int NV_CALL nv_cipher_create(nv_cipher** out);
/* Frees the cipher and wipes its state. NULL is accepted; a second destroy of the same handle
 * is undefined. Always NV_OK. */
NV_API int NV_CALL nv_cipher_destroy(nv_cipher* cipher);

/* The mode of the following operations: one of NV_MODE_*, else NV_E_INVALID_ARGUMENT. */
NV_API int NV_CALL nv_cipher_set_mode(nv_cipher* cipher, int mode);
/* The current mode; nv_cipher_decrypt_string and _text set it from the line (which may hold a
 * value outside NV_MODE_*: it is reported as it is). */
NV_API int NV_CALL nv_cipher_get_mode(const nv_cipher* cipher, int* mode);
/* The IV for enciphering in CBC, CFB and OFB: 8 bytes, in the order stored behind the data.
 * All zero means "not set": enciphering in a chained mode then fails. */
NV_API int NV_CALL nv_cipher_set_iv(nv_cipher* cipher, const uint8_t iv[8]);
NV_API int NV_CALL nv_cipher_get_iv(const nv_cipher* cipher, uint8_t iv[8]);

/* The key of every nv_cipher_* call: a key longer than 48 bytes is refused (NV_E_EXCEPTION,
 * "Key must be shorter than 48 characters.") whatever key_len says, where the call checks its
 * key; at most 49 bytes of it are read, so an impossible length costs neither a copy nor an
 * allocation. */

/* Enciphers count bytes of buffer in place with the key (6 to 48 bytes, else NV_E_EXCEPTION
 * with the library's message). count < 8: NV_E_MIN_SIZE, not a multiple of 8: NV_E_MOD_SIZE;
 * in both cases nothing is touched and the key is not checked. In a chained mode the last 8
 * bytes are a slot that receives the IV; an unset IV gives NV_E_CIPHER_FAILURE and leaves the
 * buffer as it was. */
NV_API int NV_CALL nv_cipher_encrypt_buffer(nv_cipher* cipher, void* buffer, int32_t count,
                                            const void* key, size_t key_len);
/* Deciphers count bytes of buffer in place; in a chained mode the IV is taken from the last 8
 * bytes, which stay in the buffer. Size and key checks as nv_cipher_encrypt_buffer. */
NV_API int NV_CALL nv_cipher_decrypt_buffer(nv_cipher* cipher, void* buffer, int32_t count,
                                            const void* key, size_t key_len);

/* The exact size of the printable line that nv_cipher_encrypt_string writes for a text of
 * text_len bytes in the cipher's current mode (0 for an empty text). A text longer than
 * NV_MAX_LINE_TEXT gives NV_E_FORMAT_TOO_LONG (CipherString's message) and leaves *line_len
 * untouched; so does nv_cipher_encrypt_string. */
NV_API int NV_CALL nv_cipher_string_size(const nv_cipher* cipher, size_t text_len,
                                         size_t* line_len);
/* The printable line of text (docs/string-format.md) in the current mode (with the IV in a
 * chained mode): ASCII, no line break, no terminating zero. Output size pattern as above; the
 * size is known before enciphering, so a NULL or short buffer costs no cipher work. An empty
 * text gives the empty line without a key check. */
NV_API int NV_CALL nv_cipher_encrypt_string(nv_cipher* cipher, const void* text, size_t text_len,
                                            const void* key, size_t key_len, char* out,
                                            size_t out_size, size_t* out_len);
/* The line deciphered as TZavidizCipher::DecipherString does it: the text, the zero bytes that
 * filled its last block and one more zero byte. Sets the mode from the line. With filter
 * non-zero, characters outside ";".."z" after the header's "." are dropped first. A damaged
 * line gives NV_E_EXCEPTION or NV_E_CONVERT with the library's message. The output is never
 * longer than line_len bytes, so such a buffer is always enough; a NULL or short buffer costs
 * one deciphering (its result is wiped). */
NV_API int NV_CALL nv_cipher_decrypt_string(nv_cipher* cipher, const char* line, size_t line_len,
                                            const void* key, size_t key_len, int filter, void* out,
                                            size_t out_size, size_t* out_len);
/* As nv_cipher_decrypt_string, but the output is exactly the original text (cut to the length
 * that the line stores); a line whose data or stored length does not fit fails. */
NV_API int NV_CALL nv_cipher_decrypt_text(nv_cipher* cipher, const char* line, size_t line_len,
                                          const void* key, size_t key_len, int filter, void* out,
                                          size_t out_size, size_t* out_len);

/* A stream supplied by the caller. The library reads and rewrites it in place through a
 * window of 64 KiB of its own, so the callbacks see few large calls, not one per block.
 * Every callback gets context first. read: up to count bytes at the position into buffer,
 * returns the count (0 at the end), negative on failure. write: count bytes at the position
 * (lengthening the stream at its end), returns the count written, negative on failure. seek:
 * moves the position (origin NV_SEEK_*), returns the new one, negative on failure. size: the
 * stream's size, negative on failure. set_size: cuts or lengthens the stream, 0 on success;
 * it may be NULL for enciphering, which never cuts. */
typedef struct nv_stream_callbacks {
  void* context;
  int32_t(NV_CALL* read)(void* context, void* buffer, int32_t count);
  int32_t(NV_CALL* write)(void* context, const void* buffer, int32_t count);
  int64_t(NV_CALL* seek)(void* context, int64_t offset, int32_t origin);
  int64_t(NV_CALL* size)(void* context);
  int32_t(NV_CALL* set_size)(void* context, int64_t size);
} nv_stream_callbacks;

/* Enciphers the stream from its current position to its end, in place; in a chained mode the
 * IV is appended. Size checks as for buffers (on size minus position). Unlike the buffer call,
 * failures are not caught by the cipher: an unset IV gives NV_E_EXCEPTION, a failing callback
 * NV_E_READ, NV_E_WRITE or NV_E_STREAM; blocks done before a failure may have been written.
 * All buffered bytes have reached the stream when the call returns NV_OK, and the position
 * is at its end. */
NV_API int NV_CALL nv_cipher_encrypt_stream(nv_cipher* cipher, const nv_stream_callbacks* stream,
                                            const void* key, size_t key_len);
/* Deciphers the stream from its position to its end, in place; in a chained mode the IV is
 * taken from the last 8 bytes and cut off (set_size). A failure after the key was set is
 * NV_E_CIPHER_FAILURE (the cipher catches it; its message is lost). */
NV_API int NV_CALL nv_cipher_decrypt_stream(nv_cipher* cipher, const nv_stream_callbacks* stream,
                                            const void* key, size_t key_len);
/* As the stream calls, on the file named path opened for reading and writing, from byte
 * position on (0 <= position <= the file's size, else NV_E_INVALID_ARGUMENT). A file that
 * cannot be opened gives NV_E_FOPEN. */
NV_API int NV_CALL nv_cipher_encrypt_file(nv_cipher* cipher, const char* path, int64_t position,
                                          const void* key, size_t key_len);
NV_API int NV_CALL nv_cipher_decrypt_file(nv_cipher* cipher, const char* path, int64_t position,
                                          const void* key, size_t key_len);

/* ---- The file formats' codec --------------------------------------------------------------
 * Writers take a text of announced length in pieces and give out its byte form or line in
 * pieces; readers take either form in pieces and give out the text. Both in fixed memory,
 * the same output for every piece size. Every function below checks its arguments (NULL
 * handle or pointer: NV_E_INVALID_ARGUMENT). Outputs go to the caller's buffer out of
 * out_size bytes, which must hold the bound that nv_codec_bound gives for the piece (else
 * NV_E_BUFFER_TOO_SMALL, nothing taken); *out_len receives the bytes written. A codec check
 * that fails gives one of the NV_E_FORMAT_* codes with its message; the handle is then
 * spent (every later call but destroy fails with NV_E_FORMAT_SEQUENCE). */

/* 1 for NV_MODE_CBC, NV_MODE_CFB and NV_MODE_OFB (the IV is stored behind the data), 0 for
 * NV_MODE_ECB; NV_E_INVALID_ARGUMENT for any other value. */
NV_API int NV_CALL nv_mode_is_chained(int mode);
/* "ecb", "cbc", "cfb" or "ofb"; NULL for a value outside NV_MODE_*. Static text. */
NV_API const char* NV_CALL nv_mode_name(int mode);
/* The mode of one of those names (zero-terminated) in *mode; else NV_E_INVALID_ARGUMENT. */
NV_API int NV_CALL nv_mode_from_name(const char* name, int* mode);

/* The form of an input from its first count bytes (as many as there are, up to 64 say):
 * NV_FORM_LINE for blanks and "EHeader:" (or as much of it as there is; blanks only, or
 * nothing, is the empty line of the empty text), NV_FORM_BYTES for a first byte that is
 * neither printable nor a blank, else NV_E_FORMAT_UNKNOWN ("neither the byte form nor a
 * printable line"). A UTF-8 byte order mark before a line is passed over (the line reader
 * skips it too). nv_decrypt_stream and nv_decrypt_file guess so. */
NV_API int NV_CALL nv_guess_form(const void* first, size_t count);

/* The exact size of what a writer of form (NV_FORM_*) gives out for a text of text_len
 * bytes in mode: the byte form is the header alone for an empty text; the line has no line
 * break. An unknown mode or form: NV_E_INVALID_ARGUMENT; a text longer than the form's limit
 * (NV_MAX_BYTE_FORM_TEXT, NV_MAX_LINE_TEXT): NV_E_FORMAT_TOO_LONG. */
NV_API int NV_CALL nv_codec_size(int form, int mode, uint64_t text_len, uint64_t* size);
/* The output buffer that one update call of a writer or reader of form needs for a piece of
 * piece_len bytes (what) or that finish needs (piece_len ignored); what is NV_CODEC_*. */
#define NV_CODEC_WRITER_UPDATE 0
#define NV_CODEC_WRITER_FINISH 1
#define NV_CODEC_READER_UPDATE 2
NV_API int NV_CALL nv_codec_bound(int form, int what, size_t piece_len, size_t* bound);

typedef struct nv_writer nv_writer;
typedef struct nv_reader nv_reader;

/* A writer of form for a text of text_len bytes in mode, with the key (6 to 48 bytes) and in
 * a chained mode iv (8 bytes, not all zero; ignored and may be NULL in ECB). Fails with
 * NV_E_INVALID_ARGUMENT (unknown form or mode), NV_E_FORMAT_TOO_LONG, or NV_E_EXCEPTION for a
 * bad key or an unset IV (the library's messages). */
NV_API int NV_CALL nv_writer_create(nv_writer** out, int form, int mode, const uint8_t* iv,
                                    const void* key, size_t key_len, uint64_t text_len);
/* Frees the writer and wipes its state. NULL is accepted. Always NV_OK. */
NV_API int NV_CALL nv_writer_destroy(nv_writer* writer);
/* The next text_len bytes of the text (text may be NULL when text_len is 0); the output that
 * is ready goes to out. More text than announced: NV_E_FORMAT_SEQUENCE. */
NV_API int NV_CALL nv_writer_update(nv_writer* writer, const void* text, size_t text_len, void* out,
                                    size_t out_size, size_t* out_len);
/* The rest of the output. Less text than announced: NV_E_FORMAT_SEQUENCE. */
NV_API int NV_CALL nv_writer_finish(nv_writer* writer, void* out, size_t out_size, size_t* out_len);

/* A reader of form with the key; the mode comes from the input. */
NV_API int NV_CALL nv_reader_create(nv_reader** out, int form, const void* key, size_t key_len);
/* Frees the reader and wipes its state. NULL is accepted. Always NV_OK. */
NV_API int NV_CALL nv_reader_destroy(nv_reader* reader);
/* Byte form only, optional, before the header is read: the whole input's size, so that the
 * size checks run right after the header (with the results that finish would give). */
NV_API int NV_CALL nv_reader_set_input_size(nv_reader* reader, uint64_t size);
/* The next in_len bytes (characters of a line) of the input; the text they complete goes to
 * out. In a chained mode the data is deciphered only after the IV has been handed in
 * (nv_reader_set_tail before the first call; or nv_reader_set_iv after feeding the byte
 * form's 12 header bytes alone and asking nv_reader_header). Data that comes without it is
 * dropped, and finish fails. */
NV_API int NV_CALL nv_reader_update(nv_reader* reader, const void* in, size_t in_len, void* out,
                                    size_t out_size, size_t* out_len);
/* What the header says, once it has been read (*ready 1; else 0 and the rest untouched):
 * the mode, the text's length, whether the reader needs the IV (1) before the data, and in
 * the byte form the IV's offset in the input (in a line 0). Any output pointer but ready may
 * be NULL. */
NV_API int NV_CALL nv_reader_header(const nv_reader* reader, int* ready, int* mode,
                                    int64_t* text_len, int* needs_iv, uint64_t* iv_offset);
/* Hands in the IV stored behind the data (8 bytes), read by the caller from the input. */
NV_API int NV_CALL nv_reader_set_iv(nv_reader* reader, const uint8_t iv[8]);
/* The input's last tail_len bytes, before the data is fed, for a caller whose input can seek:
 * the reader keeps what holds a chained mode's IV (the byte form's last 8 bytes, a line's
 * last 16 data characters; line breaks and blanks may be among them). A tail too short
 * leaves the IV unknown, and finish then fails. */
NV_API int NV_CALL nv_reader_set_tail(nv_reader* reader, const void* tail, size_t tail_len);
/* The end of the input: the size checks, then the fill check (NV_E_FORMAT_*). Text already
 * given out must be discarded when this fails. */
NV_API int NV_CALL nv_reader_finish(nv_reader* reader);
/* After a successful nv_reader_finish: whether the fill confirmed the key, in *key_check
 * (NV_KEY_CHECKED_FILL, or NV_KEY_UNCHECKED for a text of a multiple of 8 bytes). Before it
 * (or after a failed one): NV_E_FORMAT_SEQUENCE, *key_check untouched. */
NV_API int NV_CALL nv_reader_key_check(const nv_reader* reader, int* key_check);

/* Whole inputs through the codec, in fixed memory. Enciphering: text_len bytes read from in
 * (from its position), the form written to out (from its position; out's set_size may be
 * NULL). Deciphering: the form from in, which must be able to seek in a chained mode (the IV
 * first), checked as the reader does; the text written to out. The form of the input is
 * taken from its first bytes (nv_guess_form); neither form gives NV_E_FORMAT_UNKNOWN. The
 * arguments, the key and the IV are checked before out is written to. What a failing call
 * wrote to out must be discarded. */
NV_API int NV_CALL nv_encrypt_stream(const nv_stream_callbacks* in, uint64_t text_len,
                                     const nv_stream_callbacks* out, int form, int mode,
                                     const uint8_t* iv, const void* key, size_t key_len);
/* nv_decrypt_stream_checked with neither an expected digest nor a key check result. */
NV_API int NV_CALL nv_decrypt_stream(const nv_stream_callbacks* in, const nv_stream_callbacks* out,
                                     const void* key, size_t key_len);
/* Deciphers as nv_decrypt_stream. expect_sha1: NULL, or the 20-byte SHA-1 of the text that
 * the caller knows from elsewhere; a text with another digest gives NV_E_DIGEST_MISMATCH
 * after it has been written to out (discard it). key_check: NULL, or where a success stores
 * what confirmed the key (NV_KEY_*: DIGEST when expect_sha1 matched, else FILL or
 * UNCHECKED); a failure stores NV_KEY_UNCHECKED there. */
NV_API int NV_CALL nv_decrypt_stream_checked(const nv_stream_callbacks* in,
                                             const nv_stream_callbacks* out, const void* key,
                                             size_t key_len, const uint8_t* expect_sha1,
                                             int* key_check);
/* The same from the file named source to the file named target (docs/c-api.md, "Whole
 * files"). source must be a file of known size (a regular file or a block device; a
 * character device or a FIFO gives NV_E_FOPEN), and target must not be the same file. The
 * arguments, the key, the IV and (deciphering) the source's header, and a byte form's size,
 * are checked before the target is touched. A target that is a regular file, or that does not
 * exist, is written all or nothing: the output goes to a new file beside it
 * (".NAME.norvane-XXXXXX"), which on success is synced, given the old target's permissions (or the
 * new-file default) and renamed over it; on any failure it is removed and the target is left as it
 * was. A read-only target is refused (NV_E_FCREATE), as opening it for writing would be. Any other
 * target (a device, a FIFO) is written directly, and holds what was written before a
 * failure. NV_E_FOPEN / NV_E_FCREATE when a file cannot be opened or created. */
NV_API int NV_CALL nv_encrypt_file(const char* source, const char* target, int form, int mode,
                                   const uint8_t* iv, const void* key, size_t key_len);
/* nv_decrypt_file_checked with neither an expected digest nor a key check result. */
NV_API int NV_CALL nv_decrypt_file(const char* source, const char* target, const void* key,
                                   size_t key_len);
/* As nv_decrypt_stream_checked, on files as nv_encrypt_file: a digest that does not match
 * (NV_E_DIGEST_MISMATCH) leaves a regular target as it was. */
NV_API int NV_CALL nv_decrypt_file_checked(const char* source, const char* target, const void* key,
                                           size_t key_len, const uint8_t* expect_sha1,
                                           int* key_check);

/* ---- SHA-1 (TDCP_sha1) ------------------------------------------------------------------- */

typedef struct nv_sha1 nv_sha1;

/* A new hash in *out, already initialised (ready for nv_sha1_update). */
NV_API int NV_CALL nv_sha1_create(nv_sha1** out);
/* Frees the hash and wipes its state. NULL is accepted; a second destroy of the same handle is
 * undefined. Always NV_OK. */
NV_API int NV_CALL nv_sha1_destroy(nv_sha1* hash);
/* A new hash in *out in exactly the state of source (message so far, or burnt). */
NV_API int NV_CALL nv_sha1_clone(const nv_sha1* source, nv_sha1** out);
/* Discards any message in progress and starts a new one. */
NV_API int NV_CALL nv_sha1_init(nv_sha1* hash);
/* Appends len bytes (data may be NULL when len is 0). After nv_sha1_final or nv_sha1_burn,
 * and before nv_sha1_init, NV_E_EXCEPTION "SHA1: Not initialized". */
NV_API int NV_CALL nv_sha1_update(nv_sha1* hash, const void* data, size_t len);
/* Writes the 20-byte digest and burns the state (nv_sha1_init starts a new message). Not
 * initialised: NV_E_EXCEPTION, digest untouched. */
NV_API int NV_CALL nv_sha1_final(nv_sha1* hash, uint8_t digest[20]);
/* Overwrites all message state; the hash is then not initialised. */
NV_API int NV_CALL nv_sha1_burn(nv_sha1* hash);
/* The digest of len bytes in one call. */
NV_API int NV_CALL nv_sha1_digest(const void* data, size_t len, uint8_t digest[20]);

/* ---- Blowfish (TDCP_blowfish) ------------------------------------------------------------ */

typedef struct nv_blowfish nv_blowfish;

/* A new cipher in *out, not initialised (every mode fails until an init). */
NV_API int NV_CALL nv_blowfish_create(nv_blowfish** out);
/* Frees the cipher and wipes its state. NULL is accepted; a second destroy of the same handle
 * is undefined. Always NV_OK. */
NV_API int NV_CALL nv_blowfish_destroy(nv_blowfish* cipher);
/* Keys the cipher with key_bits bits of key (key_bits / 8 bytes; 8 to 448 in steps of 8,
 * else NV_E_EXCEPTION "Blowfish: Invalid key size - <n>"). iv: 8 bytes, or NULL for the
 * vector derived from the key (the all-ones block enciphered). */
NV_API int NV_CALL nv_blowfish_init(nv_blowfish* cipher, const void* key, int32_t key_bits,
                                    const uint8_t* iv);
/* Keys the cipher with the SHA-1 digest of the passphrase (160 bits) and the derived vector. */
NV_API int NV_CALL nv_blowfish_init_str(nv_blowfish* cipher, const void* passphrase, size_t len);
/* Returns the chaining vector to the one set up by the last init. */
NV_API int NV_CALL nv_blowfish_reset(nv_blowfish* cipher);
/* Overwrites key and chaining state; the cipher is then not initialised. */
NV_API int NV_CALL nv_blowfish_burn(nv_blowfish* cipher);
/* Every mode below fails with NV_E_EXCEPTION "Blowfish: Not initialized" before an init and
 * then writes nothing. in and out may be the same buffer. */
/* One 8-byte block. */
NV_API int NV_CALL nv_blowfish_encrypt_ecb(nv_blowfish* cipher, const void* in, void* out);
NV_API int NV_CALL nv_blowfish_decrypt_ecb(nv_blowfish* cipher, const void* in, void* out);
/* blocks consecutive 8-byte blocks, each as the one-block call. */
NV_API int NV_CALL nv_blowfish_encrypt_ecb_blocks(nv_blowfish* cipher, const void* in, void* out,
                                                  size_t blocks);
NV_API int NV_CALL nv_blowfish_decrypt_ecb_blocks(nv_blowfish* cipher, const void* in, void* out,
                                                  size_t blocks);
/* len bytes chained through the chaining vector; a last partial block of r bytes is the
 * exclusive-or with the first r bytes of the encipherment of the chaining vector (both ways)
 * and does not advance it. Consecutive calls continue the chain. */
NV_API int NV_CALL nv_blowfish_encrypt_cbc(nv_blowfish* cipher, const void* in, void* out,
                                           size_t len);
NV_API int NV_CALL nv_blowfish_decrypt_cbc(nv_blowfish* cipher, const void* in, void* out,
                                           size_t len);
/* len bytes in cipher feedback with 8-bit feedback; consecutive calls continue. */
NV_API int NV_CALL nv_blowfish_encrypt_cfb8(nv_blowfish* cipher, const void* in, void* out,
                                            size_t len);
NV_API int NV_CALL nv_blowfish_decrypt_cfb8(nv_blowfish* cipher, const void* in, void* out,
                                            size_t len);

/* ---- The static table (TStaticTable) ----------------------------------------------------- */

/* The cell in row row, column col (each 0 to 255, else NV_E_INVALID_ARGUMENT). */
NV_API int NV_CALL nv_table_cell(uint32_t row, uint32_t col, uint16_t* value);
/* Writes the table file (NV_TABLE_FILE_SIZE bytes: checksum, rows, columns, eight zero bytes,
 * the cells low byte first) to path. NV_E_FILE when it could not be written. */
NV_API int NV_CALL nv_table_save(const char* path);

#ifdef __cplusplus
}
#endif

#endif /* NORVANE_CAPI_NORVANE_C_H */
