/* The codec's C interface from C99: the fixtures written and read through the writer and
 * reader handles, the whole-input calls on callbacks and files, every status, the size
 * queries and their limits.
 * Usage: capi_codec_test [FIXTURE_DIR WORK_DIR]; without arguments the build's own. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codec_c_support.h"
#include "norvane/capi/norvane_c.h"

/* Checks the codec's C interface against stored fixtures and fixed expected values, counting
   failures in one shared counter instead of stopping at the first. Text from a fixed byte pattern
   goes through a writer handle in small pieces, the result is compared with the fixture, and the
   fixture goes back through a reader handle to the same text. Further groups check error statuses
   and handle states, size limits and mode names, and the whole-input calls on callbacks and files.
   main sets the two folders before any group runs, since the fixture and file paths are built from
   them. */
static int failed;
static const char* fixtures;
static const char* work;

/* Prints the library's last error as it stands after the tested call, so a failing CHECK on a
   message or size shows the state left by the call before it. */
static void check(int ok, const char* what, int line) {
  if (!ok) {
    ++failed;
    fprintf(stderr, "capi_codec_test.c:%d: FAILED: %s (last error %s: %s)\n", line, what,
            nv_status_name(nv_last_error_code()), nv_last_error_message());
  }
}
#define CHECK(cond) check((cond) ? 1 : 0, #cond, __LINE__)
/* The call stands once in the comparison and once as text, so it runs a single time even when it
   changes a handle. */
#define CHECK_STATUS(call, status) check((call) == (status), #call " == " #status, __LINE__)

static const char key[] = "fixture key 0123";
/* Expands to two arguments, the pointer and the length 16, leaving out the terminating NUL. */
#define KEY key, sizeof key - 1
static const uint8_t iv[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
static const char* const mode_names[] = {"ecb", "cbc", "cfb", "ofb"};
/* Sizes around the 8-byte block, with and without a partial block, and one byte more than 64 KiB. */
static const size_t sizes[] = {0, 1, 7, 8, 9, 65537};

/* Byte i depends on i alone, so a shorter text is a prefix of a longer one; test_whole_inputs
   relies on this when it compares 9-byte results with its 65537-byte text. The caller frees data. */
static codec_buffer plain_text(size_t n) {
  codec_buffer b = {NULL, 0, 0, 0};
  size_t i;
  /* The extra byte keeps the request above zero for an empty text. */
  codec_reserve(&b, n + 1);
  for (i = 0; i < n; ++i) b.data[i] = (unsigned char)((i * 37 + 11) & 0xff);
  b.size = n;
  return b;
}

/* Builds names such as cbc-9.nv under the fixture folder. Callers take a size of (size_t)-1 to
   mean that the file could not be read. */
static codec_buffer fixture(const char* mode, size_t n, const char* suffix) {
  char path[1024];
  snprintf(path, sizeof path, "%s/%s-%lu%s", fixtures, mode, (unsigned long)n, suffix);
  return codec_read_file(path);
}

static int equal(const codec_buffer* a, const codec_buffer* b) {
  /* The size test keeps memcmp away from the null data pointer an empty buffer may have. */
  return a->size == b->size && (a->size == 0 || memcmp(a->data, b->data, a->size) == 0);
}

/* text through a writer handle in pieces of piece bytes. */
static codec_buffer write_pieces(int form, int mode, const codec_buffer* text, size_t piece) {
  codec_buffer out = {NULL, 0, 0, 0};
  nv_writer* w = NULL;
  size_t bound = 0, finish = 0, at, n;
  unsigned char* buffer;
  CHECK_STATUS(nv_codec_bound(form, NV_CODEC_WRITER_UPDATE, piece, &bound), NV_OK);
  CHECK_STATUS(nv_codec_bound(form, NV_CODEC_WRITER_FINISH, 0, &finish), NV_OK);
  /* Update is told only of bound bytes and finish only of finish bytes, so each call has to keep
     within its own announced limit although the buffer holds the sum. */
  buffer = (unsigned char*)malloc(bound + finish);
  CHECK_STATUS(nv_writer_create(&w, form, mode, iv, KEY, text->size), NV_OK);
  /* An empty text skips the loop, so its whole form has to come out of finish. A 9-byte text in
     pieces of 5 goes in as 5 and then 4. */
  for (at = 0; at < text->size; at += piece) {
    size_t k = text->size - at < piece ? text->size - at : piece;
    CHECK_STATUS(nv_writer_update(w, text->data + at, k, buffer, bound, &n), NV_OK);
    codec_append(&out, buffer, n);
  }
  CHECK_STATUS(nv_writer_finish(w, buffer, finish, &n), NV_OK);
  codec_append(&out, buffer, n);
  nv_writer_destroy(w);
  free(buffer);
  return out;
}

/* in through a reader handle in pieces, the tail handed in first; the last status. */
static int read_pieces(int form, const codec_buffer* in, size_t piece, codec_buffer* text) {
  nv_reader* r = NULL;
  size_t bound = 0, at, n;
  int status;
  unsigned char* buffer;
  text->size = 0;
  CHECK_STATUS(nv_codec_bound(form, NV_CODEC_READER_UPDATE, piece, &bound), NV_OK);
  buffer = (unsigned char*)malloc(bound);
  CHECK_STATUS(nv_reader_create(&r, form, KEY), NV_OK);
  /* The chained modes need the IV before the first text byte, but it stands at the end of the
     form, so the reader gets the input's end before any update. */
  status = nv_reader_set_tail(r, in->data, in->size);
  for (at = 0; status == NV_OK && at < in->size; at += piece) {
    size_t k = in->size - at < piece ? in->size - at : piece;
    status = nv_reader_update(r, in->data + at, k, buffer, bound, &n);
    if (status == NV_OK) codec_append(text, buffer, n);
  }
  /* Finish runs only when every update succeeded, so the status returned is that of the first
     failure. */
  if (status == NV_OK) status = nv_reader_finish(r);
  nv_reader_destroy(r);
  free(buffer);
  return status;
}

static void test_fixtures(void) {
  int m;
  size_t s;
  for (m = 0; m < 4; ++m) {
    int mode = 0;
    CHECK_STATUS(nv_mode_from_name(mode_names[m], &mode), NV_OK);
    for (s = 0; s < sizeof sizes / sizeof sizes[0]; ++s) {
      codec_buffer text = plain_text(sizes[s]), back = {NULL, 0, 0, 0};
      codec_buffer bytes = fixture(mode_names[m], sizes[s], ".nv");
      codec_buffer line = fixture(mode_names[m], sizes[s], ".txt");
      /* Pieces of 5 do not line up with 8-byte blocks, so the writer has to carry partial blocks
         between calls; reading in pieces of 3 splits the 12-byte header over four updates. */
      codec_buffer written = write_pieces(NV_FORM_BYTES, mode, &text, 5);
      uint64_t size = 0;
      CHECK(bytes.size != (size_t)-1);
      CHECK(equal(&written, &bytes));
      CHECK_STATUS(nv_codec_size(NV_FORM_BYTES, mode, sizes[s], &size), NV_OK);
      CHECK(size == bytes.size);
      CHECK_STATUS(read_pieces(NV_FORM_BYTES, &bytes, 3, &back), NV_OK);
      CHECK(equal(&back, &text));
      /* The printable fixture is optional for a size, while a missing byte form is a failure. */
      if (line.size != (size_t)-1) {
        codec_buffer written_line = write_pieces(NV_FORM_LINE, mode, &text, 1000);
        /* The fixture ends in a line break that the writer does not produce; hence also size + 1
           below. The reader is given the line with that break and has to accept it. */
        codec_append(&written_line, "\n", 1);
        CHECK(equal(&written_line, &line));
        CHECK_STATUS(nv_codec_size(NV_FORM_LINE, mode, sizes[s], &size), NV_OK);
        CHECK(size + 1 == line.size);
        CHECK_STATUS(read_pieces(NV_FORM_LINE, &line, 7, &back), NV_OK);
        CHECK(equal(&back, &text));
        free(written_line.data);
      }
      free(text.data);
      free(back.data);
      free(bytes.data);
      free(line.data);
      free(written.data);
    }
  }
}

static void test_statuses(void) {
  codec_buffer form = fixture("cbc", 9, ".nv"), text = {NULL, 0, 0, 0};
  nv_reader* r = NULL;
  nv_writer* w = NULL;
  unsigned char out[256];
  size_t n = 0;
  int ready = -1, mode = -1, needs = -1;
  int64_t length = -1;
  uint64_t at = 0;

  /* Byte 10 is one of the reserved header bytes 9 to 11. It is set back to 0 below because the
     same buffer serves the later cases. */
  form.data[10] = 1;
  CHECK_STATUS(read_pieces(NV_FORM_BYTES, &form, 64, &text), NV_E_FORMAT_RESERVED);
  CHECK(strcmp(nv_last_error_message(), "corrupt header (reserved bytes 9 to 11 are not zero)") ==
        0);
  CHECK(strcmp(nv_status_name(NV_E_FORMAT_RESERVED), "NV_E_FORMAT_RESERVED") == 0);
  CHECK(strcmp(nv_status_name(NV_E_FORMAT_SEQUENCE), "NV_E_FORMAT_SEQUENCE") == 0);
  form.data[10] = 0;

  /* The header first, then the IV read from its offset. */
  CHECK_STATUS(nv_reader_create(&r, NV_FORM_BYTES, KEY), NV_OK);
  /* Asking before any input is no error: the call succeeds and reports ready as 0. */
  CHECK_STATUS(nv_reader_header(r, &ready, &mode, &length, &needs, &at), NV_OK);
  CHECK(ready == 0);
  CHECK_STATUS(nv_reader_set_input_size(r, form.size), NV_OK);
  CHECK_STATUS(nv_reader_update(r, form.data, 12, out, sizeof out, &n), NV_OK);
  CHECK_STATUS(nv_reader_header(r, &ready, &mode, &length, &needs, &at), NV_OK);
  /* The IV's offset is 28: 12 header bytes plus the 9-byte text rounded up to 16. */
  CHECK(ready == 1 && mode == NV_MODE_CBC && length == 9 && needs == 1 && at == 28);
  CHECK_STATUS(nv_reader_set_iv(r, form.data + at), NV_OK);
  /* A buffer that is too small is the exception to the rule that a failure spends the handle. The
     needed size, 9, comes back in n and no input is consumed, so the next call passes the same
     bytes again from offset 12. */
  CHECK_STATUS(nv_reader_update(r, form.data + 12, 1, out, 8, &n), NV_E_BUFFER_TOO_SMALL);
  CHECK(n == 9);
  CHECK_STATUS(nv_reader_update(r, form.data + 12, form.size - 12, out, sizeof out, &n), NV_OK);
  CHECK(n == 9 && memcmp(out, "\x0b\x30\x55\x7a\x9f\xc4\xe9\x0e\x33", 9) == 0);
  CHECK_STATUS(nv_reader_finish(r), NV_OK);
  /* This second finish is itself the failure that spends the handle for the update after it. */
  CHECK_STATUS(nv_reader_finish(r), NV_E_FORMAT_SEQUENCE);
  /* A failure spends the handle. */
  CHECK_STATUS(nv_reader_update(r, form.data, 1, out, sizeof out, &n), NV_E_FORMAT_SEQUENCE);
  CHECK(strcmp(nv_last_error_message(), "An earlier call on this handle failed") == 0);
  nv_reader_destroy(r);

  /* The input's size known: a trailing byte refused right after the header. */
  CHECK_STATUS(nv_reader_create(&r, NV_FORM_BYTES, KEY), NV_OK);
  /* One byte more than the 12 + 16 + 8 = 36 that the header implies, so the reader can refuse
     after 12 bytes without seeing the rest. */
  CHECK_STATUS(nv_reader_set_input_size(r, form.size + 1), NV_OK);
  CHECK_STATUS(nv_reader_update(r, form.data, 12, out, sizeof out, &n), NV_E_FORMAT_TRAILING);
  CHECK(strcmp(nv_last_error_message(), "trailing bytes (37 bytes where the header needs 36)") ==
        0);
  nv_reader_destroy(r);
  CHECK_STATUS(nv_reader_create(&r, NV_FORM_LINE, KEY), NV_OK);
  CHECK_STATUS(nv_reader_set_input_size(r, 5), NV_E_INVALID_ARGUMENT);
  nv_reader_destroy(r);
  /* r still holds the destroyed handle's address, so the check for NULL proves that a failed
     create clears the pointer. */
  CHECK_STATUS(nv_reader_create(&r, 2, KEY), NV_E_INVALID_ARGUMENT);
  CHECK(r == NULL);
  CHECK_STATUS(nv_reader_create(&r, NV_FORM_BYTES, "short", 5), NV_E_EXCEPTION);
  CHECK(r == NULL);

  /* Writers: arguments, the announced length, the limits. */
  CHECK_STATUS(nv_writer_create(&w, NV_FORM_BYTES, NV_MODE_CBC, NULL, KEY, 5),
               NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_writer_create(&w, NV_FORM_BYTES, 4, iv, KEY, 5), NV_E_INVALID_ARGUMENT);
  /* An all-zero IV gives NV_E_EXCEPTION, whereas a missing one gives NV_E_INVALID_ARGUMENT. */
  CHECK_STATUS(
      nv_writer_create(&w, NV_FORM_LINE, NV_MODE_OFB, (const uint8_t*)"\0\0\0\0\0\0\0\0", KEY, 5),
      NV_E_EXCEPTION);
  /* One byte above the printable line's limit; the announced length alone is refused, before any
     text is handed in. */
  CHECK_STATUS(nv_writer_create(&w, NV_FORM_LINE, NV_MODE_ECB, NULL, KEY, 2147483393u),
               NV_E_FORMAT_TOO_LONG);
  CHECK(strcmp(nv_last_error_message(),
               "too large: the printable line holds texts of at most 2147483392 bytes") == 0);
  CHECK(w == NULL);
  CHECK_STATUS(nv_writer_create(&w, NV_FORM_BYTES, NV_MODE_ECB, NULL, KEY, 3), NV_OK);
  /* Four bytes against an announced length of 3. The failure spends the writer, so finish is
     refused too. */
  CHECK_STATUS(nv_writer_update(w, "abcd", 4, out, sizeof out, &n), NV_E_FORMAT_SEQUENCE);
  CHECK_STATUS(nv_writer_finish(w, out, sizeof out, &n), NV_E_FORMAT_SEQUENCE);
  nv_writer_destroy(w);
  CHECK_STATUS(nv_writer_destroy(NULL), NV_OK);
  CHECK_STATUS(nv_reader_destroy(NULL), NV_OK);
  free(form.data);
  free(text.data);
}

static void test_sizes_and_modes(void) {
  nv_cipher* c = NULL;
  /* A recognisable value, to show that a refused size query leaves the output untouched. */
  size_t n = 12345;
  uint64_t size = 0;
  int mode = -1;
  CHECK_STATUS(nv_cipher_create(&c), NV_OK);
  /* Every size is checked against the line's limit before it is computed. */
  CHECK_STATUS(nv_cipher_string_size(c, SIZE_MAX, &n), NV_E_FORMAT_TOO_LONG);
  CHECK(n == 12345);
  CHECK(strstr(nv_last_error_message(), "is too long for the string format.") != NULL);
  /* Only one byte of text stands behind this length, so the length has to be refused before the
     text is read. */
  CHECK_STATUS(nv_cipher_encrypt_string(c, "x", SIZE_MAX, KEY, NULL, 0, &n), NV_E_FORMAT_TOO_LONG);
  CHECK_STATUS(nv_cipher_string_size(c, 2147483393u, &n), NV_E_FORMAT_TOO_LONG);
  CHECK_STATUS(nv_cipher_string_size(c, 0, &n), NV_OK);
  /* An empty text gives an empty string, without any of the fixed parts counted in the sums below. */
  CHECK(n == 0);
  CHECK_STATUS(nv_cipher_string_size(c, 5, &n), NV_OK);
  CHECK(n == 46);
  CHECK_STATUS(nv_cipher_string_size(c, 2147483392u, &n), NV_OK);
  /* The quotient is 715827802 and the total 2863311234. That is beyond a signed 32-bit int but
     fits an unsigned one, so the u suffix matters. */
  CHECK(n == 15 + 10 + 1 + 4 * ((2147483392u + 12 + 2) / 3));
  nv_cipher_destroy(c);

  CHECK_STATUS(nv_codec_size(NV_FORM_BYTES, NV_MODE_CBC, 2147483647u, &size), NV_OK);
  /* 2147483647 rounds up to 2147483648, and 20 bytes of header and IV are added. One more text
     byte is refused. */
  CHECK(size == 2147483668u);
  CHECK_STATUS(nv_codec_size(NV_FORM_BYTES, NV_MODE_CBC, 2147483648u, &size), NV_E_FORMAT_TOO_LONG);
  CHECK_STATUS(nv_codec_size(NV_FORM_BYTES, NV_MODE_CBC, UINT64_MAX, &size), NV_E_FORMAT_TOO_LONG);
  CHECK_STATUS(nv_codec_size(NV_FORM_BYTES, 7, 1, &size), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_codec_size(3, NV_MODE_ECB, 1, &size), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_codec_bound(NV_FORM_LINE, 9, 1, &n), NV_E_INVALID_ARGUMENT);
  /* An oversized piece is an argument error here, whereas an oversized text in nv_codec_size is
     NV_E_FORMAT_TOO_LONG. */
  CHECK_STATUS(nv_codec_bound(NV_FORM_LINE, NV_CODEC_WRITER_UPDATE, SIZE_MAX, &n),
               NV_E_INVALID_ARGUMENT);

  CHECK(nv_mode_is_chained(NV_MODE_ECB) == 0);
  CHECK(nv_mode_is_chained(NV_MODE_CBC) == 1);
  CHECK(nv_mode_is_chained(NV_MODE_CFB) == 1);
  CHECK(nv_mode_is_chained(NV_MODE_OFB) == 1);
  /* One return value carries either the answer or an error status, so callers must not take it as
     a plain truth value. */
  CHECK(nv_mode_is_chained(4) == NV_E_INVALID_ARGUMENT);
  CHECK(nv_mode_is_chained(-1) == NV_E_INVALID_ARGUMENT);
  CHECK(strcmp(nv_mode_name(NV_MODE_CFB), "cfb") == 0);
  CHECK(nv_mode_name(4) == NULL);
  CHECK_STATUS(nv_mode_from_name("ofb", &mode), NV_OK);
  CHECK(mode == NV_MODE_OFB);
  /* Names are case-sensitive, and a failed lookup leaves mode as it was. */
  CHECK_STATUS(nv_mode_from_name("OFB", &mode), NV_E_INVALID_ARGUMENT);
  CHECK(mode == NV_MODE_OFB);
}

static void test_whole_inputs(void) {
  codec_buffer text = plain_text(65537), form = fixture("ofb", 65537, ".nv");
  codec_buffer in = {NULL, 0, 0, 0}, out = {NULL, 0, 0, 0};
  nv_stream_callbacks ci, co;
  char source[1024], target[1024];
  FILE* f;

  /* Callbacks: enciphering from a stream that cannot seek, deciphering from one that can. */
  codec_append(&in, text.data, text.size);
  /* The callbacks keep working on in and out themselves, so resetting and refilling those buffers
     below prepares the next call without new callbacks. */
  ci = codec_callbacks(&in, 0);
  co = codec_callbacks(&out, 1);
  CHECK_STATUS(nv_encrypt_stream(&ci, text.size, &co, NV_FORM_BYTES, NV_MODE_OFB, iv, KEY), NV_OK);
  CHECK(equal(&out, &form));
  in.size = in.pos = out.size = out.pos = 0;
  codec_append(&in, form.data, form.size);
  CHECK_STATUS(nv_decrypt_stream(&ci, &co, KEY), NV_E_FORMAT_SEQUENCE);
  /* The message names what is wrong: the source, not the order of calls. */
  CHECK(strstr(nv_last_error_message(), "the source cannot seek") != NULL);
  {
    /* A seek callback that fails (a pipe) is taken as no seek at all, not as an end. */
    char no_seek[256];
    /* Copied because the next failing call sets the last error anew. */
    snprintf(no_seek, sizeof no_seek, "%s", nv_last_error_message());
    in.pos = out.size = out.pos = 0;
    ci.seek = codec_seek_fails;
    CHECK_STATUS(nv_decrypt_stream(&ci, &co, KEY), NV_E_FORMAT_SEQUENCE);
    CHECK(strcmp(nv_last_error_message(), no_seek) == 0);
  }
  in.pos = out.size = out.pos = 0;
  ci = codec_callbacks(&in, 1);
  CHECK_STATUS(nv_decrypt_stream(&ci, &co, KEY), NV_OK);
  CHECK(equal(&out, &text));
  /* A line, from the middle of a stream, with a line break behind it. */
  free(form.data);
  form = fixture("cbc", 9, ".txt");
  in.size = in.pos = out.size = out.pos = 0;
  codec_append(&in, "skip", 4);
  codec_append(&in, form.data, form.size);
  /* Deciphering starts at the stream's current position. The CBC line needs its tail read first,
     so the seeks have to allow for the 4 bytes in front. */
  in.pos = 4;
  CHECK_STATUS(nv_decrypt_stream(&ci, &co, KEY), NV_OK);
  CHECK(out.size == 9 && memcmp(out.data, text.data, 9) == 0);
  /* ECB needs no seeking. */
  free(form.data);
  form = fixture("ecb", 9, ".nv");
  in.size = in.pos = out.size = out.pos = 0;
  codec_append(&in, form.data, form.size);
  ci = codec_callbacks(&in, 0);
  CHECK_STATUS(nv_decrypt_stream(&ci, &co, KEY), NV_OK);
  CHECK(out.size == 9 && memcmp(out.data, text.data, 9) == 0);

  /* Files. */
  snprintf(source, sizeof source, "%s/codec-plain", work);
  snprintf(target, sizeof target, "%s/codec-line", work);
  f = fopen(source, "wb");
  CHECK(f != NULL && fwrite(text.data, 1, 9, f) == 9);
  if (f != NULL) fclose(f);
  CHECK_STATUS(nv_encrypt_file(source, target, NV_FORM_LINE, NV_MODE_CFB, iv, KEY), NV_OK);
  free(form.data);
  form = fixture("cfb", 9, ".txt");
  free(out.data);
  out = codec_read_file(target);
  CHECK(out.size + 1 == form.size && memcmp(out.data, form.data, out.size) == 0);
  CHECK_STATUS(nv_decrypt_file(target, source, KEY), NV_OK);
  free(out.data);
  out = codec_read_file(source);
  CHECK(out.size == 9 && memcmp(out.data, text.data, 9) == 0);
  /* The source holds plain text by now, so this status shows that equal paths are refused before
     the content is judged; the file keeps its 9 bytes. */
  CHECK_STATUS(nv_decrypt_file(source, source, KEY), NV_E_INVALID_ARGUMENT);
  free(out.data);
  out = codec_read_file(source);
  CHECK(out.size == 9);
  CHECK_STATUS(nv_encrypt_file(source, target, NV_FORM_BYTES, 9, iv, KEY), NV_E_INVALID_ARGUMENT);
  /* The same missing folder gives NV_E_FCREATE for a target and NV_E_FOPEN for a source. */
  snprintf(target, sizeof target, "%s/no such folder/x", work);
  CHECK_STATUS(nv_encrypt_file(source, target, NV_FORM_BYTES, NV_MODE_ECB, NULL, KEY),
               NV_E_FCREATE);
  CHECK_STATUS(nv_decrypt_file(target, source, KEY), NV_E_FOPEN);
  free(text.data);
  free(form.data);
  free(in.data);
  free(out.data);
}

/* Returns 0 when all checks passed, 1 when some failed and 2 for wrong usage; the two folders are
   given together or not at all. */
int main(int argc, char** argv) {
  if (argc == 3) {
    fixtures = argv[1];
    work = argv[2];
  } else if (argc == 1) {
    fixtures = NORVANE_CODEC_DEFAULT_FIXTURES;
    work = NORVANE_CODEC_DEFAULT_WORK;
  } else {
    fprintf(stderr, "usage: capi_codec_test [FIXTURE_DIR WORK_DIR]\n");
    return 2;
  }
  test_fixtures();
  test_statuses();
  test_sizes_and_modes();
  test_whole_inputs();
  if (failed > 0) {
    fprintf(stderr, "%d checks failed\n", failed);
    return 1;
  }
  printf("capi_codec_test: all checks passed\n");
  return 0;
}
