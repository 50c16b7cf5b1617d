/* The C interface driven from C99: every function through its success and error paths, and
 * the results compared with those of the C++ library that capi_reference wrote.
 * Usage: capi_c_test [REFERENCE_FILE WORK_DIR EXPECTED_HOST_VERSION]; without arguments the
 * build's own (which ctest's run of capi_reference writes). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "norvane/capi/norvane_c.h"

/* Replays a file of known cases through the C calls, then runs hand-written checks of errors,
   choices and limits that the file does not hold. run_reference splits each line into an
   operation, a number and four hex fields, and passes them to the run_ function for that
   operation. Streams are tested against mem_stream, a growable buffer behind the callbacks that
   can be told to fail at a chosen call. Each result ends in check, which counts it in passed or
   failed and goes on, so one run shows every mismatch. main must fill work_dir before anything
   else, because the stream and file cases write there. */
static int passed;
static int failed;

/* Never stops the run, so code after a failed check still executes and has to return by itself
   where going on makes no sense. The last error printed is the most recent failure the library
   recorded, which may come from an earlier call, since a success does not clear it. */
static void check(int ok, const char* what, int line) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    fprintf(stderr, "capi_c_test.c:%d: FAILED: %s (last error %s: %s)\n", line, what,
            nv_status_name(nv_last_error_code()), nv_last_error_message());
  }
}
/* Both macros expand to one function call, so they can stand as the body of an if or else without
   braces. The tested expression is evaluated once, and its text and line reach the message. */
#define CHECK(cond) check((cond) ? 1 : 0, #cond, __LINE__)
#define CHECK_STATUS(call, status) check((call) == (status), #call " == " #status, __LINE__)

/* ---- Reading the reference file ------------------------------------------------------------ */

typedef struct bytes {
  uint8_t* data;
  size_t size;
} bytes;

/* Accepts lower-case digits only: 'a' gives 10, while 'A' gives -1. */
static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/* Turns two characters into one byte, so "a9" becomes 10 * 16 + 9 = 169. A lone "-" stands for no
   bytes. The caller frees data. */
static bytes from_hex(const char* text) {
  bytes b;
  size_t n = strlen(text), i;
  if (strcmp(text, "-") == 0) n = 0;
  b.size = n / 2;
  /* The extra byte keeps the request above zero, so NULL here can only mean that memory ran out,
     even for an empty field. */
  b.data = (uint8_t*)malloc(b.size + 1);
  if (b.data == NULL) abort();
  for (i = 0; i < b.size; ++i)
    b.data[i] = (uint8_t)(hex_digit(text[2 * i]) * 16 + hex_digit(text[2 * i + 1]));
  return b;
}

/* Sizes are compared first, so memcmp never reads past the shorter side, and two empty results
   match without looking at their pointers. */
static int same(const void* a, size_t a_size, const bytes* b) {
  return a_size == b->size && (a_size == 0 || memcmp(a, b->data, a_size) == 0);
}

/* Returns NULL only when the file cannot be opened; a short read or lack of memory aborts. The
   caller frees the result. The added zero byte lets run_reference treat the content as a string
   and is not counted in *size. */
static char* read_file(const char* path, size_t* size) {
  /* Binary mode keeps the byte count from ftell equal to what fread delivers on systems that
     translate line ends. */
  FILE* f = fopen(path, "rb");
  char* data;
  long n;
  if (f == NULL) return NULL;
  fseek(f, 0, SEEK_END);
  n = ftell(f);
  fseek(f, 0, SEEK_SET);
  data = (char*)malloc((size_t)n + 1);
  if (data == NULL || fread(data, 1, (size_t)n, f) != (size_t)n) abort();
  data[n] = '\0';
  fclose(f);
  *size = (size_t)n;
  return data;
}

/* ---- A stream in memory behind the callbacks ---------------------------------------------- */

typedef struct mem_stream {
  /* Owned by whoever called mem_stream_of and released with free. Its capacity is fixed, so the
     stream can grow only within it. */
  uint8_t* data;
  int64_t size, capacity, pos;
  /* Advanced by mem_read and mem_write alone; seeking, asking for the size and setting it are not
     counted. */
  int calls;       /* callbacks so far */
  int fail_at;     /* the read or write callback with this number fails (0: never) */
  int large_calls; /* read or write callbacks with more than 8 bytes */
} mem_stream;

/* Counts first and compares afterwards, so the first callback is number 1 and a fail_at of 0 never
   matches. Just the one callback fails; later ones work again. */
static int fails_now(mem_stream* s) {
  return ++s->calls == s->fail_at;
}

static int32_t NV_CALL mem_read(void* context, void* buffer, int32_t count) {
  mem_stream* s = (mem_stream*)context;
  int64_t n = s->size - s->pos;
  if (fails_now(s)) return -1;
  if (count > 8) ++s->large_calls;
  /* A read near the end is shortened: with size 64, position 60 and count 8 it delivers 4 bytes.
     At the end, or beyond it after a seek, it delivers 0. */
  if (n > count) n = count;
  if (n < 0) n = 0;
  memcpy(buffer, s->data + s->pos, (size_t)n);
  s->pos += n;
  return (int32_t)n;
}

static int32_t NV_CALL mem_write(void* context, const void* buffer, int32_t count) {
  mem_stream* s = (mem_stream*)context;
  if (fails_now(s)) return -1;
  if (count > 8) ++s->large_calls;
  /* All or nothing: a write that does not fit the capacity stores no byte, leaves the position
     alone and reports 0 bytes written. */
  if (s->pos + count > s->capacity) return 0;
  memcpy(s->data + s->pos, buffer, (size_t)count);
  s->pos += count;
  if (s->pos > s->size) s->size = s->pos;
  return count;
}

/* A target before the start is refused and the position stays as it was. A target past the end is
   allowed, which is why mem_read has to cope with a negative remainder. */
static int64_t NV_CALL mem_seek(void* context, int64_t offset, int32_t origin) {
  mem_stream* s = (mem_stream*)context;
  int64_t base = origin == NV_SEEK_BEGIN ? 0 : origin == NV_SEEK_CURRENT ? s->pos : s->size;
  if (base + offset < 0) return -1;
  s->pos = base + offset;
  return s->pos;
}

static int64_t NV_CALL mem_size(void* context) {
  return ((mem_stream*)context)->size;
}

static int32_t NV_CALL mem_set_size(void* context, int64_t size) {
  mem_stream* s = (mem_stream*)context;
  if (size > s->capacity) return -1;
  /* Growing clears the new range, because bytes cut off by an earlier shrink are still in the
     buffer. */
  if (size > s->size) memset(s->data + s->size, 0, (size_t)(size - s->size));
  s->size = size;
  if (s->pos > size) s->pos = size;
  return 0;
}

/* The result holds the address of s, not a copy. The stream must therefore outlive the callbacks,
   and changes made to it afterwards, such as a new pos, are seen by the next call. */
static nv_stream_callbacks callbacks_of(mem_stream* s) {
  nv_stream_callbacks c;
  c.context = s;
  c.read = mem_read;
  c.write = mem_write;
  c.seek = mem_seek;
  c.size = mem_size;
  c.set_size = mem_set_size;
  return c;
}

/* Works on a copy of b, so one input can serve several streams. The caller frees s.data. */
static mem_stream mem_stream_of(const bytes* b, int64_t pos) {
  mem_stream s;
  memset(&s, 0, sizeof s);
  /* 64 spare bytes leave room for output that is longer than the input; without them mem_write
     would refuse the extra bytes. */
  s.capacity = (int64_t)b->size + 64;
  s.data = (uint8_t*)calloc((size_t)s.capacity, 1);
  if (s.data == NULL) abort();
  if (b->size) memcpy(s.data, b->data, b->size);
  s.size = (int64_t)b->size;
  s.pos = pos;
  return s;
}

static char work_dir[4096];

/* Every path passed in must have room for 4200 characters: up to 4095 from work_dir, the slash, a
   name of up to 103 and the final zero. */
static void work_path(char* path, const char* name) {
  snprintf(path, 4200, "%s/%s", work_dir, name);
}

static int write_file(const char* path, const bytes* b) {
  FILE* f = fopen(path, "wb");
  if (f == NULL) return 0;
  if (b->size && fwrite(b->data, 1, b->size, f) != b->size) return 0;
  /* Buffered bytes may reach the disk only at the close, so its result decides whether the file
     counts as written. */
  return fclose(f) == 0;
}

/* ---- The cases of the reference file ------------------------------------------------------ */

static nv_cipher* cipher_for(int mode, const bytes* iv) {
  nv_cipher* c = NULL;
  CHECK_STATUS(nv_cipher_create(&c), NV_OK);
  CHECK_STATUS(nv_cipher_set_mode(c, mode), NV_OK);
  if (iv->size == 8) CHECK_STATUS(nv_cipher_set_iv(c, iv->data), NV_OK);
  return c;
}

static void run_buffer(int encipher, int mode, const bytes* iv, const bytes* key, const bytes* in,
                       const bytes* out) {
  nv_cipher* c = cipher_for(mode, iv);
  /* The calls work in place, so the input is copied first and stays intact for the caller. */
  uint8_t* buf = (uint8_t*)malloc(in->size);
  memcpy(buf, in->data, in->size);
  if (encipher)
    CHECK_STATUS(nv_cipher_encrypt_buffer(c, buf, (int32_t)in->size, key->data, key->size), NV_OK);
  else
    CHECK_STATUS(nv_cipher_decrypt_buffer(c, buf, (int32_t)in->size, key->data, key->size), NV_OK);
  CHECK(same(buf, in->size, out));
  free(buf);
  nv_cipher_destroy(c);
}

/* Checks that three ways of learning the length agree: the size function, a call with no buffer,
   and a call whose buffer is one byte short. The line has no terminating zero; its length is in
   len. */
static void run_cipher_string(int mode, const bytes* iv, const bytes* key, const bytes* in,
                              const bytes* out) {
  nv_cipher* c = cipher_for(mode, iv);
  size_t need = 0, len = 0;
  char* line;
  CHECK_STATUS(nv_cipher_string_size(c, in->size, &need), NV_OK);
  CHECK(need == out->size);
  CHECK_STATUS(nv_cipher_encrypt_string(c, in->data, in->size, key->data, key->size, NULL, 0, &len),
               NV_OK);
  CHECK(len == out->size);
  line = (char*)malloc(need);
  len = 0;
  CHECK_STATUS(
      nv_cipher_encrypt_string(c, in->data, in->size, key->data, key->size, line, need - 1, &len),
      NV_E_BUFFER_TOO_SMALL);
  CHECK(len == need);
  /* The full call follows two others on the same handle and must still match the reference, so
     neither of those may have changed the mode or the IV. */
  CHECK_STATUS(
      nv_cipher_encrypt_string(c, in->data, in->size, key->data, key->size, line, need, &len),
      NV_OK);
  CHECK(same(line, len, out));
  free(line);
  nv_cipher_destroy(c);
}

/* The handle is created without setting a mode, because deciphering takes it from the line's
   header; mode is what the handle must report afterwards. text picks nv_cipher_decrypt_text over
   nv_cipher_decrypt_string. */
static void run_decipher_line(int text, int filter, int mode, const bytes* key, const bytes* in,
                              const bytes* out) {
  nv_cipher* c = NULL;
  size_t len = 0;
  int got_mode = -1;
  /* The documented bound: never more than the line's length. */
  uint8_t* buf = (uint8_t*)malloc(in->size);
  CHECK_STATUS(nv_cipher_create(&c), NV_OK);
  if (text)
    CHECK_STATUS(nv_cipher_decrypt_text(c, (const char*)in->data, in->size, key->data, key->size,
                                        filter, buf, in->size, &len),
                 NV_OK);
  else
    CHECK_STATUS(nv_cipher_decrypt_string(c, (const char*)in->data, in->size, key->data, key->size,
                                          filter, buf, in->size, &len),
                 NV_OK);
  CHECK(same(buf, len, out));
  CHECK_STATUS(nv_cipher_get_mode(c, &got_mode), NV_OK);
  CHECK(got_mode == mode);
  /* The size query, and a buffer one byte short. */
  len = 0;
  /* This query runs for both kinds of line, but its length is compared only for text cases, as it
     asks nv_cipher_decrypt_text whichever call produced out. */
  CHECK_STATUS(nv_cipher_decrypt_text(c, (const char*)in->data, in->size, key->data, key->size,
                                      filter, NULL, 0, &len),
               NV_OK);
  if (text) {
    CHECK(len == out->size);
    /* With an empty result, out->size - 1 would wrap to the largest size_t instead of describing a
       buffer that is too short. */
    if (out->size > 0) {
      CHECK_STATUS(nv_cipher_decrypt_text(c, (const char*)in->data, in->size, key->data, key->size,
                                          filter, buf, out->size - 1, &len),
                   NV_E_BUFFER_TOO_SMALL);
      CHECK(len == out->size);
    }
  }
  free(buf);
  nv_cipher_destroy(c);
}

static void run_stream(int encipher, int mode, const bytes* iv, const bytes* key, const bytes* in,
                       const bytes* out) {
  nv_cipher* c = cipher_for(mode, iv);
  /* Starts 8 bytes in. The comparison below covers the whole stream, so the bytes before the
     position are checked too. */
  mem_stream s = mem_stream_of(in, 8);
  nv_stream_callbacks cb = callbacks_of(&s);
  char path[4200];
  bytes file;
  size_t size = 0;
  if (encipher)
    CHECK_STATUS(nv_cipher_encrypt_stream(c, &cb, key->data, key->size), NV_OK);
  else
    CHECK_STATUS(nv_cipher_decrypt_stream(c, &cb, key->data, key->size), NV_OK);
  CHECK(same(s.data, (size_t)s.size, out));
  CHECK(s.pos == s.size);
  /* The window: a long stream costs a few large callbacks, not three per block. */
  if (in->size > 100000) CHECK(s.calls < 20);
  free(s.data);

  /* The same through a file by name. */
  work_path(path, "stream.bin");
  CHECK(write_file(path, in));
  /* Uses the handle that has just processed the stream, so the two results agree only if the first
     call left its mode and IV usable. */
  if (encipher)
    CHECK_STATUS(nv_cipher_encrypt_file(c, path, 8, key->data, key->size), NV_OK);
  else
    CHECK_STATUS(nv_cipher_decrypt_file(c, path, 8, key->data, key->size), NV_OK);
  file.data = (uint8_t*)read_file(path, &size);
  CHECK(file.data != NULL && same(file.data, size, out));
  free(file.data);
  nv_cipher_destroy(c);
}

static void run_sha1(const bytes* in, const bytes* out) {
  uint8_t digest[20];
  nv_sha1* h = NULL;
  nv_sha1* copy = NULL;
  size_t at = 0, step = 1;
  CHECK_STATUS(nv_sha1_digest(in->data, in->size, digest), NV_OK);
  CHECK(same(digest, 20, out));
  /* In growing pieces, cloned halfway: both continue to the same digest. */
  CHECK_STATUS(nv_sha1_create(&h), NV_OK);
  while (at < in->size / 2) {
    /* The pieces are 1, 3, 7, 15 and so on, the last one cut to end at the half. For 100 bytes
       they are 1, 3, 7, 15 and 24, which add up to 50. */
    size_t n = step < in->size / 2 - at ? step : in->size / 2 - at;
    CHECK_STATUS(nv_sha1_update(h, in->data + at, n), NV_OK);
    at += n;
    step = step * 2 + 1;
  }
  /* The clone has to be taken before h sees the second half. After that, each handle gets the same
     remaining bytes and must not disturb the other. */
  CHECK_STATUS(nv_sha1_clone(h, &copy), NV_OK);
  CHECK_STATUS(nv_sha1_update(h, in->data + at, in->size - at), NV_OK);
  CHECK_STATUS(nv_sha1_final(h, digest), NV_OK);
  CHECK(same(digest, 20, out));
  CHECK_STATUS(nv_sha1_update(copy, in->data + at, in->size - at), NV_OK);
  /* Cleared so that the digest left by h cannot pass for the one of the copy. */
  memset(digest, 0, sizeof digest);
  CHECK_STATUS(nv_sha1_final(copy, digest), NV_OK);
  CHECK(same(digest, 20, out));
  /* init starts over on the same handle. */
  CHECK_STATUS(nv_sha1_init(h), NV_OK);
  CHECK_STATUS(nv_sha1_update(h, in->data, in->size), NV_OK);
  CHECK_STATUS(nv_sha1_final(h, digest), NV_OK);
  CHECK(same(digest, 20, out));
  nv_sha1_destroy(copy);
  nv_sha1_destroy(h);
}

/* One pointer type for all modes. The last argument counts blocks of 8 bytes for the ECB functions
   and bytes for the others, which is why each call below chooses between the two. */
typedef int(NV_CALL* bf_step)(nv_blowfish*, const void*, void*, size_t);

/* Chooses the function by the name of the case, then compares one call in place with two calls
   from a separate input. The split is fixed at 16 bytes, so a case needs at least that much input. */
static void run_blowfish(const char* op, const bytes* iv, const bytes* key, const bytes* in,
                         const bytes* out) {
  nv_blowfish* b = NULL;
  uint8_t* buf = (uint8_t*)malloc(in->size + 1);
  int ecb = strstr(op, "_ecb_") != NULL;
  bf_step step = NULL;
  CHECK_STATUS(nv_blowfish_create(&b), NV_OK);
  if (strcmp(op, "bf_str_cbc_enc") == 0) {
    CHECK_STATUS(nv_blowfish_init_str(b, key->data, key->size), NV_OK);
    step = nv_blowfish_encrypt_cbc;
  } else {
    CHECK_STATUS(
        nv_blowfish_init(b, key->data, (int32_t)(key->size * 8), iv->size == 8 ? iv->data : NULL),
        NV_OK);
    if (strcmp(op, "bf_ecb_enc") == 0) step = nv_blowfish_encrypt_ecb_blocks;
    if (strcmp(op, "bf_ecb_dec") == 0) step = nv_blowfish_decrypt_ecb_blocks;
    if (strcmp(op, "bf_cbc_enc") == 0) step = nv_blowfish_encrypt_cbc;
    if (strcmp(op, "bf_cbc_dec") == 0) step = nv_blowfish_decrypt_cbc;
    if (strcmp(op, "bf_cfb8_enc") == 0) step = nv_blowfish_encrypt_cfb8;
    if (strcmp(op, "bf_cfb8_dec") == 0) step = nv_blowfish_decrypt_cfb8;
  }
  /* An operation that matches none of the names leaves step NULL; it is recorded as a failure and
     the case ends before the pointer is called. */
  CHECK(step != NULL);
  if (step == NULL) return;
  /* In one call, in place. */
  memcpy(buf, in->data, in->size);
  CHECK_STATUS(step(b, buf, buf, ecb ? in->size / 8 : in->size), NV_OK);
  CHECK(same(buf, in->size, out));
  /* After a reset, in two calls that continue the chain (the first ends on a block). */
  CHECK_STATUS(nv_blowfish_reset(b), NV_OK);
  memset(buf, 0, in->size);
  /* Two blocks or 16 bytes, the same amount either way. For 40 bytes in ECB, 2 blocks are followed
     by 40 / 8 - 2 = 3. */
  CHECK_STATUS(step(b, in->data, buf, ecb ? 2 : 16), NV_OK);
  CHECK_STATUS(step(b, in->data + 16, buf + 16, ecb ? in->size / 8 - 2 : in->size - 16), NV_OK);
  CHECK(same(buf, in->size, out));
  if (ecb) {
    /* The one-block calls give the first block. */
    CHECK_STATUS((strcmp(op, "bf_ecb_enc") == 0 ? nv_blowfish_encrypt_ecb
                                                : nv_blowfish_decrypt_ecb)(b, in->data, buf),
                 NV_OK);
    CHECK(memcmp(buf, out->data, 8) == 0);
  }
  free(buf);
  nv_blowfish_destroy(b);
}

/* kind is the positive number of the library's error; the C status is its negative. Each branch
   provokes one failure and destroys its handle before the shared checks at the end, which also
   shows that a successful destroy keeps the last error. */
static void run_error(const char* op, int kind, const bytes* key, const bytes* in,
                      const bytes* message) {
  int status = 0;
  if (strcmp(op, "error_cipher_buffer") == 0) {
    nv_cipher* c = NULL;
    uint8_t buf[8];
    nv_cipher_create(&c);
    memcpy(buf, in->data, 8);
    status = nv_cipher_encrypt_buffer(c, buf, 8, key->data, key->size);
    CHECK(memcmp(buf, in->data, 8) == 0);
    nv_cipher_destroy(c);
  } else if (strcmp(op, "error_decipher_text") == 0) {
    nv_cipher* c = NULL;
    uint8_t buf[64];
    size_t len = 0;
    nv_cipher_create(&c);
    status = nv_cipher_decrypt_text(c, (const char*)in->data, in->size, key->data, key->size, 0,
                                    buf, sizeof buf, &len);
    nv_cipher_destroy(c);
  } else if (strcmp(op, "error_sha1_update") == 0) {
    nv_sha1* h = NULL;
    nv_sha1_create(&h);
    nv_sha1_burn(h);
    status = nv_sha1_update(h, "x", 1);
    nv_sha1_destroy(h);
  } else if (strcmp(op, "error_bf_init") == 0) {
    nv_blowfish* b = NULL;
    nv_blowfish_create(&b);
    status = nv_blowfish_init(b, key->data, 7, NULL);
    nv_blowfish_destroy(b);
  } else if (strcmp(op, "error_bf_ecb") == 0) {
    nv_blowfish* b = NULL;
    /* Known values, so that any write by the refused call would show. */
    uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    nv_blowfish_create(&b);
    status = nv_blowfish_encrypt_ecb(b, in->data, buf);
    CHECK(buf[0] == 1 && buf[7] == 8); /* nothing written */
    nv_blowfish_destroy(b);
  } else {
    /* A string literal is never null, so its negation is 0 and the check fails with the text as
       its message. */
    CHECK(!"unknown error case");
    return;
  }
  CHECK(status == -kind);
  CHECK(nv_last_error_code() == -kind);
  CHECK(same(nv_last_error_message(), strlen(nv_last_error_message()), message));
}

/* Each line has six fields separated by single spaces: operation, mode, IV, key, input and
   expected output. The text is cut up in place, so the fields point into it and it is freed only
   after the last line. */
static void run_reference(const char* path) {
  size_t size = 0;
  char* text = read_file(path, &size);
  char* line;
  int cases = 0;
  CHECK(text != NULL);
  if (text == NULL) return;
  /* strtok keeps its place in static storage between calls, so nothing called from this loop may
     use it; the fields are split with strchr. */
  for (line = strtok(text, "\n"); line != NULL; line = strtok(NULL, "\n")) {
    char* field[6];
    int n = 0, mode;
    bytes iv, key, in, out;
    char* p = line;
    while (n < 6) {
      field[n++] = p;
      p = strchr(p, ' ');
      /* The last field has no space after it, so the loop leaves here with n already counting it. */
      if (p == NULL) break;
      *p++ = '\0';
    }
    CHECK(n == 6);
    if (n != 6) continue;
    /* For the error cases this number is the expected error kind, not a mode. */
    mode = atoi(field[1]);
    iv = from_hex(field[2]);
    key = from_hex(field[3]);
    in = from_hex(field[4]);
    out = from_hex(field[5]);
    ++cases;
    if (strcmp(field[0], "cipher_buffer") == 0)
      run_buffer(1, mode, &iv, &key, &in, &out);
    else if (strcmp(field[0], "decipher_buffer") == 0)
      run_buffer(0, mode, &iv, &key, &in, &out);
    else if (strcmp(field[0], "cipher_string") == 0)
      run_cipher_string(mode, &iv, &key, &in, &out);
    else if (strcmp(field[0], "decipher_string") == 0)
      run_decipher_line(0, 0, mode, &key, &in, &out);
    else if (strcmp(field[0], "decipher_text") == 0)
      run_decipher_line(1, 0, mode, &key, &in, &out);
    else if (strcmp(field[0], "decipher_text_filtered") == 0)
      run_decipher_line(1, 1, mode, &key, &in, &out);
    else if (strcmp(field[0], "cipher_stream_from_8") == 0)
      run_stream(1, mode, &iv, &key, &in, &out);
    else if (strcmp(field[0], "decipher_stream_from_8") == 0)
      run_stream(0, mode, &iv, &key, &in, &out);
    else if (strcmp(field[0], "sha1") == 0)
      run_sha1(&in, &out);
    else if (strncmp(field[0], "bf_", 3) == 0)
      run_blowfish(field[0], &iv, &key, &in, &out);
    else if (strcmp(field[0], "table_cell") == 0) {
      uint16_t value = 0;
      CHECK_STATUS(nv_table_cell(in.data[0], in.data[1], &value), NV_OK);
      /* The expected cell is stored low byte first: the bytes 34 12 in hex mean 0x1234. */
      CHECK(value == (uint16_t)(out.data[0] | out.data[1] << 8));
    } else if (strncmp(field[0], "error_", 6) == 0)
      run_error(field[0], mode, &key, &in, &out);
    else
      CHECK(!"unknown reference case");
    free(iv.data);
    free(key.data);
    free(in.data);
    free(out.data);
  }
  /* Keeps an empty or cut-off reference file from passing as a run without failures. */
  CHECK(cases > 100);
  free(text);
}

/* ---- Choosing a path ------------------------------------------------------------------------- */

/* Every path the algorithm reports can be forced and is then reported; a name nobody knows
 * and an unknown algorithm are refused and change nothing; NULL gives the start choice back.
 * The tests run without NORVANE_CPU_DISABLE and NORVANE_CPU_PATH, so nothing is refused. */
static void test_cpu_path_choice(void) {
  /* Indexed by the algorithm's number, so the rows must follow the order of the constants, and
     NULL ends a short row. The first name of each row must be one that every machine can run, as
     the test below insists on it. */
  static const char* const names[3][3] = {{"scalar-lanes", "avx2-gathers", "avx512-gathers"},
                                          {"portable", "sha-ni", NULL},
                                          {"generic", "bmi", NULL}};
  char text[8];
  size_t needed = 0;
  int algorithm;
  for (algorithm = NV_CPU_VESK; algorithm <= NV_CPU_BLOWFISH; ++algorithm) {
    char start[32];
    int i;
    /* A copy of the starting choice, taken before anything is forced, to compare with after the
       reset. */
    strcpy(start, nv_cpu_path(algorithm));
    for (i = 0; i < 3 && names[algorithm][i] != NULL; ++i) {
      const int status = nv_set_cpu_path(algorithm, names[algorithm][i]);
      /* A refusal is accepted here because a processor may lack the instructions for a path; a
         path that was accepted must then be reported. */
      CHECK(status == NV_OK || status == NV_E_INVALID_ARGUMENT);
      if (status == NV_OK) CHECK(strcmp(nv_cpu_path(algorithm), names[algorithm][i]) == 0);
    }
    CHECK_STATUS(nv_set_cpu_path(algorithm, names[algorithm][0]), NV_OK); /* runs everywhere */
    CHECK_STATUS(nv_set_cpu_path(algorithm, "bogus"), NV_E_INVALID_ARGUMENT);
    CHECK(nv_last_error_code() == NV_E_INVALID_ARGUMENT);
    CHECK(strstr(nv_last_error_message(), "bogus") != NULL);
    CHECK(strcmp(nv_cpu_path(algorithm), names[algorithm][0]) == 0);
    CHECK_STATUS(nv_set_cpu_path(algorithm, NULL), NV_OK);
    CHECK(strcmp(nv_cpu_path(algorithm), start) == 0);
  }
  CHECK_STATUS(nv_set_cpu_path(3, "portable"), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_set_cpu_path(-1, NULL), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_cpu_names_refused(NULL, 0, &needed), NV_OK);
  /* An empty list still needs one byte for its terminating zero. */
  CHECK(needed == 1);
  /* No capacity is a size query only together with a NULL buffer; with a real buffer it means too
     small. */
  CHECK_STATUS(nv_cpu_names_refused(text, 0, NULL), NV_E_BUFFER_TOO_SMALL);
  CHECK_STATUS(nv_cpu_names_refused(text, sizeof text, NULL), NV_OK);
  CHECK(text[0] == '\0');
}

/* ---- Paths that the reference does not reach ---------------------------------------------- */

static void test_errors_and_identity(int host_version) {
  char small[4];
  char message[256];
  size_t needed = 0;
  CHECK(nv_api_version() == NV_API_VERSION);
  CHECK(nv_host_version() == host_version);
  CHECK(strcmp(nv_library_name(), host_version == 4 ? "norvane40" : "norvane30") == 0);
  /* Five characters is the length of the shortest version in three parts, such as 1.0.0. */
  CHECK(strlen(nv_package_version()) >= 5);
  CHECK(strcmp(nv_cpu_path(NV_CPU_SHA1), "portable") == 0 ||
        strcmp(nv_cpu_path(NV_CPU_SHA1), "ssse3") == 0 ||
        strcmp(nv_cpu_path(NV_CPU_SHA1), "avx2") == 0 ||
        strcmp(nv_cpu_path(NV_CPU_SHA1), "sha-ni") == 0 ||
        strcmp(nv_cpu_path(NV_CPU_SHA1), "armv8-sha1") == 0);
  CHECK(strlen(nv_cpu_path(NV_CPU_VESK)) > 0 && strlen(nv_cpu_path(NV_CPU_BLOWFISH)) > 0);
  CHECK(strcmp(nv_cpu_path(3), "") == 0 && strcmp(nv_cpu_path(-1), "") == 0);
  CHECK(strcmp(nv_status_name(NV_E_FOPEN), "NV_E_FOPEN") == 0);
  CHECK(strcmp(nv_status_name(12345), "NV_E_UNKNOWN") == 0);

  /* This failure is the one that the next checks read back, so no other failing call that records
     an error may be placed between them. */
  CHECK_STATUS(nv_cipher_set_mode(NULL, NV_MODE_CBC), NV_E_INVALID_ARGUMENT);
  CHECK(nv_last_error_code() == NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_last_error_copy(NULL, 0, &needed), NV_OK);
  CHECK(needed == strlen(nv_last_error_message()) + 1);
  CHECK_STATUS(nv_last_error_copy(small, sizeof small, &needed), NV_E_BUFFER_TOO_SMALL);
  CHECK(nv_last_error_code() == NV_E_INVALID_ARGUMENT); /* the copy's failure changes nothing */
  CHECK_STATUS(nv_last_error_copy(message, sizeof message, NULL), NV_OK);
  CHECK(strcmp(message, nv_last_error_message()) == 0);
  /* A success leaves the last failure as it was. */
  CHECK_STATUS(nv_sha1_digest("", 0, (uint8_t*)message), NV_OK);
  CHECK(nv_last_error_code() == NV_E_INVALID_ARGUMENT);

  CHECK_STATUS(nv_cipher_create(NULL), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_sha1_create(NULL), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_blowfish_create(NULL), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_cipher_destroy(NULL), NV_OK);
  CHECK_STATUS(nv_sha1_destroy(NULL), NV_OK);
  CHECK_STATUS(nv_blowfish_destroy(NULL), NV_OK);
}

static void test_cipher_paths(void) {
  static const uint8_t zero_iv[8] = {0};
  static const uint8_t iv[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  uint8_t got[8], buf[24], copy[24];
  nv_cipher* c = NULL;
  const char* key = "secret-key";
  size_t len = 0;
  char line[128];
  int mode = 0;
  CHECK_STATUS(nv_cipher_create(&c), NV_OK);
  CHECK_STATUS(nv_cipher_get_mode(c, &mode), NV_OK);
  CHECK(mode == NV_MODE_ECB);
  CHECK_STATUS(nv_cipher_get_iv(c, got), NV_OK);
  CHECK(memcmp(got, zero_iv, 8) == 0);
  CHECK_STATUS(nv_cipher_set_mode(c, 4), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_cipher_set_mode(c, -1), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_cipher_set_iv(c, iv), NV_OK);
  CHECK_STATUS(nv_cipher_get_iv(c, got), NV_OK);
  CHECK(memcmp(got, iv, 8) == 0);

  /* Size results come before the key check, and touch nothing. */
  memset(buf, 0x5a, sizeof buf);
  memcpy(copy, buf, sizeof buf);
  CHECK_STATUS(nv_cipher_encrypt_buffer(c, buf, 7, "x", 1), NV_E_MIN_SIZE);
  CHECK_STATUS(nv_cipher_decrypt_buffer(c, buf, 0, "x", 1), NV_E_MIN_SIZE);
  /* 12 bytes pass the minimum of 8 but are not whole blocks, so the other size error is expected. */
  CHECK_STATUS(nv_cipher_encrypt_buffer(c, buf, 12, key, strlen(key)), NV_E_MOD_SIZE);
  CHECK(memcmp(buf, copy, sizeof buf) == 0);
  CHECK_STATUS(nv_cipher_encrypt_buffer(c, NULL, 8, key, strlen(key)), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_cipher_encrypt_buffer(c, buf, 8, NULL, 3), NV_E_INVALID_ARGUMENT);

  /* A chained mode without an IV: a caught failure, buffer untouched; the stream call raises. */
  CHECK_STATUS(nv_cipher_set_mode(c, NV_MODE_CBC), NV_OK);
  /* Zeros count as no IV at all, so this undoes the one set earlier. */
  CHECK_STATUS(nv_cipher_set_iv(c, zero_iv), NV_OK);
  CHECK_STATUS(nv_cipher_encrypt_buffer(c, buf, 24, key, strlen(key)), NV_E_CIPHER_FAILURE);
  CHECK(memcmp(buf, copy, sizeof buf) == 0);
  CHECK_STATUS(nv_cipher_encrypt_string(c, "text", 4, key, strlen(key), line, sizeof line, &len),
               NV_E_EXCEPTION);
  {
    bytes b;
    mem_stream s;
    nv_stream_callbacks cb;
    b.data = buf;
    /* Two whole blocks, so the size checks pass and the missing IV is what stops the call. */
    b.size = 16;
    s = mem_stream_of(&b, 0);
    cb = callbacks_of(&s);
    CHECK_STATUS(nv_cipher_encrypt_stream(c, &cb, key, strlen(key)), NV_E_EXCEPTION);
    CHECK(memcmp(s.data, buf, 16) == 0);
    free(s.data);
  }

  /* The empty text gives the empty line, without a key check. */
  len = 99;
  CHECK_STATUS(nv_cipher_encrypt_string(c, NULL, 0, NULL, 0, line, sizeof line, &len), NV_OK);
  CHECK(len == 0);
  /* Reading needs a header, even for the empty line. */
  CHECK_STATUS(nv_cipher_decrypt_string(c, "", 0, "", 0, 0, line, sizeof line, &len),
               NV_E_EXCEPTION);
  CHECK(strcmp(nv_last_error_message(), "Decoding string error: '.' not found in header.") == 0);
  CHECK_STATUS(nv_cipher_string_size(c, 5, &len), NV_OK);
  CHECK(len == 58); /* CBC: N = 28 */
  CHECK_STATUS(nv_cipher_set_mode(c, NV_MODE_ECB), NV_OK);
  CHECK_STATUS(nv_cipher_string_size(c, 5, &len), NV_OK);
  CHECK(len == 46);
  /* Without a buffer the length is the only result, so both being NULL is refused. The line has no
     '.', which would give NV_E_EXCEPTION, so the status also shows that arguments are checked
     before the header. */
  CHECK_STATUS(nv_cipher_decrypt_text(c, "EHeader", 7, key, strlen(key), 0, NULL, 0, NULL),
               NV_E_INVALID_ARGUMENT);
  nv_cipher_destroy(c);
}

static void test_stream_failures(void) {
  static const char* key = "secret-key";
  static const uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  bytes b;
  nv_cipher* c = NULL;
  nv_stream_callbacks cb;
  mem_stream s;
  uint8_t data[64];
  memset(data, 0x33, sizeof data);
  b.data = data;
  b.size = sizeof data;
  CHECK_STATUS(nv_cipher_create(&c), NV_OK);
  CHECK_STATUS(nv_cipher_set_mode(c, NV_MODE_CBC), NV_OK);
  CHECK_STATUS(nv_cipher_set_iv(c, iv), NV_OK);

  /* A failing read, a failing write: the kinds of the library's stream errors. */
  s = mem_stream_of(&b, 0);
  s.fail_at = 1;
  cb = callbacks_of(&s);
  CHECK_STATUS(nv_cipher_encrypt_stream(c, &cb, key, strlen(key)), NV_E_READ);
  CHECK(strcmp(nv_last_error_message(), "Stream read error") == 0);
  free(s.data);
  s = mem_stream_of(&b, 0);
  /* The second counted callback is a write only because the 64 bytes are fetched in a single read. */
  s.fail_at = 2;
  cb = callbacks_of(&s);
  CHECK_STATUS(nv_cipher_encrypt_stream(c, &cb, key, strlen(key)), NV_E_WRITE);
  CHECK(strcmp(nv_last_error_message(), "Stream write error") == 0);
  free(s.data);
  /* Deciphering catches them. */
  s = mem_stream_of(&b, 0);
  s.fail_at = 1;
  cb = callbacks_of(&s);
  CHECK_STATUS(nv_cipher_decrypt_stream(c, &cb, key, strlen(key)), NV_E_CIPHER_FAILURE);
  free(s.data);
  /* Deciphering a chained mode needs set_size to cut the IV off. */
  s = mem_stream_of(&b, 0);
  cb = callbacks_of(&s);
  cb.set_size = NULL;
  CHECK_STATUS(nv_cipher_decrypt_stream(c, &cb, key, strlen(key)), NV_E_CIPHER_FAILURE);
  /* A missing read is refused as a bad argument before any work, unlike the missing set_size
     above, which surfaces as a failed decipherment. */
  cb.read = NULL;
  CHECK_STATUS(nv_cipher_encrypt_stream(c, &cb, key, strlen(key)), NV_E_INVALID_ARGUMENT);
  free(s.data);
  /* Sizes on streams: from the position to the end. */
  s = mem_stream_of(&b, 60);
  cb = callbacks_of(&s);
  CHECK_STATUS(nv_cipher_encrypt_stream(c, &cb, key, strlen(key)), NV_E_MIN_SIZE);
  s.pos = 4;
  CHECK_STATUS(nv_cipher_encrypt_stream(c, &cb, key, strlen(key)), NV_E_MOD_SIZE);
  free(s.data);

  /* Files: missing, and a position outside. */
  {
    char path[4200];
    work_path(path, "no-such-dir/file.bin");
    CHECK_STATUS(nv_cipher_encrypt_file(c, path, 0, key, strlen(key)), NV_E_FOPEN);
    CHECK(strstr(nv_last_error_message(), "Cannot open file") != NULL);
    work_path(path, "short.bin");
    CHECK(write_file(path, &b));
    /* The file has 64 bytes, so 65 is the first position past its end. */
    CHECK_STATUS(nv_cipher_encrypt_file(c, path, 65, key, strlen(key)), NV_E_INVALID_ARGUMENT);
    CHECK_STATUS(nv_cipher_encrypt_file(c, path, -1, key, strlen(key)), NV_E_INVALID_ARGUMENT);
    CHECK_STATUS(nv_cipher_encrypt_file(c, NULL, 0, key, strlen(key)), NV_E_INVALID_ARGUMENT);
  }
  nv_cipher_destroy(c);
}

static void test_components(void) {
  nv_sha1* h = NULL;
  nv_sha1* copy = NULL;
  nv_blowfish* b = NULL;
  uint8_t digest[20], other[20], block[8] = {0}, out[8];
  static const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  uint16_t cell = 0;
  char path[4200];
  size_t size = 0;
  char* file;

  /* SHA-1: final burns; a burnt hash and its clone refuse updates until init. */
  CHECK_STATUS(nv_sha1_create(&h), NV_OK);
  CHECK_STATUS(nv_sha1_update(h, "abc", 3), NV_OK);
  CHECK_STATUS(nv_sha1_final(h, digest), NV_OK);
  CHECK(digest[0] == 0xa9 && digest[19] == 0x9d); /* a9993e36...9cd0d89d */
  /* A marker that must survive the refused final call below. */
  memset(other, 0x77, sizeof other);
  CHECK_STATUS(nv_sha1_final(h, other), NV_E_EXCEPTION);
  CHECK(strcmp(nv_last_error_message(), "SHA1: Not initialized") == 0);
  CHECK(other[0] == 0x77);
  CHECK_STATUS(nv_sha1_clone(h, &copy), NV_OK);
  CHECK_STATUS(nv_sha1_update(copy, "x", 1), NV_E_EXCEPTION);
  /* The hash is still burnt here, yet the status names the argument, so that check comes first. A
     NULL with length 0, after the init, is allowed. */
  CHECK_STATUS(nv_sha1_update(h, NULL, 5), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_sha1_init(h), NV_OK);
  CHECK_STATUS(nv_sha1_update(h, NULL, 0), NV_OK);
  CHECK_STATUS(nv_sha1_final(h, other), NV_OK);
  CHECK_STATUS(nv_sha1_digest(NULL, 0, digest), NV_OK);
  CHECK(memcmp(digest, other, 20) == 0 && digest[0] == 0xda); /* da39a3ee... */
  CHECK_STATUS(nv_sha1_burn(h), NV_OK);
  CHECK_STATUS(nv_sha1_final(h, digest), NV_E_EXCEPTION);
  CHECK_STATUS(nv_sha1_clone(NULL, &copy), NV_E_INVALID_ARGUMENT);
  nv_sha1_destroy(copy);
  nv_sha1_destroy(h);

  /* Blowfish: key sizes, not initialised, burn. */
  CHECK_STATUS(nv_blowfish_create(&b), NV_OK);
  CHECK_STATUS(nv_blowfish_encrypt_cbc(b, block, out, 8), NV_E_EXCEPTION);
  CHECK(strcmp(nv_last_error_message(), "Blowfish: Not initialized") == 0);
  /* Even zero blocks fail on a handle without a key, so the state is checked before the count. */
  CHECK_STATUS(nv_blowfish_encrypt_ecb_blocks(b, block, out, 0), NV_E_EXCEPTION);
  /* 456 bits are 57 bytes, one more than Blowfish's limit of 56. The array has only 16, so the
     size must be refused before the key is read. */
  CHECK_STATUS(nv_blowfish_init(b, key, 456, NULL), NV_E_EXCEPTION);
  CHECK(strcmp(nv_last_error_message(), "Blowfish: Invalid key size - 456") == 0);
  CHECK_STATUS(nv_blowfish_init(b, NULL, 128, NULL), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_blowfish_init(b, key, 128, NULL), NV_OK);
  CHECK_STATUS(nv_blowfish_encrypt_ecb(b, block, out), NV_OK);
  CHECK_STATUS(nv_blowfish_decrypt_ecb(b, out, out), NV_OK);
  CHECK(memcmp(out, block, 8) == 0);
  CHECK_STATUS(nv_blowfish_encrypt_cfb8(b, NULL, out, 3), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_blowfish_burn(b), NV_OK);
  CHECK_STATUS(nv_blowfish_decrypt_ecb(b, block, out), NV_E_EXCEPTION);
  CHECK_STATUS(nv_blowfish_reset(NULL), NV_E_INVALID_ARGUMENT);
  nv_blowfish_destroy(b);

  /* The table: cells in range, the file. */
  CHECK_STATUS(nv_table_cell(256, 0, &cell), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_table_cell(0, 256, &cell), NV_E_INVALID_ARGUMENT);
  CHECK_STATUS(nv_table_cell(0, 0, NULL), NV_E_INVALID_ARGUMENT);
  work_path(path, "table.bin");
  CHECK_STATUS(nv_table_save(path), NV_OK);
  file = read_file(path, &size);
  CHECK(file != NULL && size == NV_TABLE_FILE_SIZE);
  if (file != NULL && size == NV_TABLE_FILE_SIZE) {
    uint32_t sum = 0, stored;
    unsigned i;
    const uint8_t* u = (const uint8_t*)file;
    /* The cells start at byte 16, two bytes each, low byte first. The sum fits 32 bits without
       wrapping: 65536 cells of at most 65535 make 4294901760. */
    for (i = 0; i < 65536; ++i) sum += (uint32_t)(u[16 + 2 * i] | u[17 + 2 * i] << 8);
    /* The first four bytes hold the sum of all cells. The casts come before the shifts because a
       byte shifted by 24 could overflow an int. */
    stored = (uint32_t)u[0] | (uint32_t)u[1] << 8 | (uint32_t)u[2] << 16 | (uint32_t)u[3] << 24;
    CHECK(sum == stored);
    CHECK_STATUS(nv_table_cell(18, 52, &cell), NV_OK);
    /* Cell (18, 52) has index 18 * 256 + 52 = 4660, so its two bytes are at 16 + 9320 = 9336 in
       the file. */
    CHECK(cell == (uint16_t)(u[16 + 2 * 4660] | u[17 + 2 * 4660] << 8));
  }
  free(file);
  CHECK_STATUS(nv_table_save(work_dir), NV_E_FILE); /* a folder */
  CHECK(strstr(nv_last_error_message(), "Cannot write the table file") != NULL);
  CHECK_STATUS(nv_table_save(NULL), NV_E_INVALID_ARGUMENT);
}

/* Returns 0 when all checks passed, 1 when one failed and 2 for a wrong number of arguments. The
   work folder must already exist, since nothing here creates it. */
int main(int argc, char** argv) {
  const char* reference = NORVANE_CAPI_DEFAULT_REFERENCE;
  const char* work = NORVANE_CAPI_DEFAULT_WORK;
  int host_version = NORVANE_CAPI_DEFAULT_HOST;
  if (argc == 4) {
    reference = argv[1];
    work = argv[2];
    host_version = atoi(argv[3]);
  } else if (argc != 1) {
    fprintf(stderr, "usage: capi_c_test [REFERENCE_FILE WORK_DIR EXPECTED_HOST_VERSION]\n");
    return 2;
  }
  snprintf(work_dir, sizeof work_dir, "%s", work);
  run_reference(reference);
  test_errors_and_identity(host_version);
  /* Puts the starting choice back for each algorithm, so the tests after it run on the same paths
     as the reference cases did. */
  test_cpu_path_choice();
  test_cipher_paths();
  test_stream_failures();
  test_components();
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
