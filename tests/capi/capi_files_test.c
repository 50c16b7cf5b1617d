/* The whole-file calls of the C interface from C99: every failure leaves an existing target
 * as it was and leaves no new file behind; what confirmed the key, through the files, the
 * streams and the reader; the target's permissions and links; sources and targets that are
 * no regular files.
 * Usage: capi_files_test [WORK_DIR]; without an argument the build's own. */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codec_c_support.h"
#include "norvane/capi/norvane_c.h"

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

static int failed;
static const char* work;

static void check(int ok, const char* what, const char* label, int line) {
  if (!ok) {
    ++failed;
    fprintf(stderr, "capi_files_test.c:%d: FAILED: %s%s%s (last error %s: %s)\n", line, what,
            label[0] != '\0' ? " in case " : "", label, nv_status_name(nv_last_error_code()),
            nv_last_error_message());
  }
}
#define CHECK_IN(label, cond) check((cond) ? 1 : 0, #cond, label, __LINE__)
#define CHECK(cond) CHECK_IN("", cond)

static const char key[] = "files test key";
static const char wrong[] = "files test kez";
static const uint8_t iv[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
static const uint8_t zero_iv[8] = {0};
static const char old_content[] = "the target's old content, kept on every failure";

static void path_of(char* out, size_t size, const char* name) {
  snprintf(out, size, "%s/%s", work, name);
}

static void write_file(const char* path, const void* data, size_t size) {
  FILE* f = fopen(path, "wb");
  CHECK(f != NULL && (size == 0 || fwrite(data, 1, size, f) == size));
  if (f != NULL) fclose(f);
}

static int file_is(const char* path, const void* data, size_t size) {
  codec_buffer b = codec_read_file(path);
  const int same = b.size == size && (size == 0 || memcmp(b.data, data, size) == 0);
  free(b.data);
  return same;
}

static codec_buffer text_of(size_t n) {
  codec_buffer b = {NULL, 0, 0, 0};
  size_t i;
  codec_reserve(&b, n + 1);
  for (i = 0; i < n; ++i) b.data[i] = (unsigned char)((i * 131 + 7) & 0xff);
  b.size = n;
  return b;
}

/* No ".NAME.norvane-XXXXXX" is left in the work folder. */
static int no_new_files_left(void) {
#if defined(_WIN32)
  return 1;
#else
  int clean = 1;
  struct dirent* e;
  DIR* d = opendir(work);
  if (d == NULL) return 0;
  while ((e = readdir(d)) != NULL) {
    if (strstr(e->d_name, ".norvane-") != NULL) {
      fprintf(stderr, "left behind: %s\n", e->d_name);
      clean = 0;
    }
  }
  closedir(d);
  return clean;
#endif
}

/* Inputs for the failure table: a byte form of a 9-byte text (its fill checks the key) and
 * of a 16-byte text (no fill), each in CBC; the byte form of 100000 bytes without its last 3;
 * a text that is neither form. */
static void make_inputs(void) {
  char plain[1024], name[1024];
  codec_buffer t = text_of(100000), cut;
  path_of(plain, sizeof plain, "plain-9");
  write_file(plain, t.data, 9);
  path_of(name, sizeof name, "form-9.nv");
  CHECK(nv_encrypt_file(plain, name, NV_FORM_BYTES, NV_MODE_CBC, iv, key, sizeof key - 1) == NV_OK);
  path_of(plain, sizeof plain, "plain-16");
  write_file(plain, t.data, 16);
  path_of(name, sizeof name, "form-16.nv");
  CHECK(nv_encrypt_file(plain, name, NV_FORM_BYTES, NV_MODE_CBC, iv, key, sizeof key - 1) == NV_OK);
  path_of(plain, sizeof plain, "plain-100000");
  write_file(plain, t.data, t.size);
  path_of(name, sizeof name, "form-100000.nv");
  CHECK(nv_encrypt_file(plain, name, NV_FORM_BYTES, NV_MODE_CBC, iv, key, sizeof key - 1) == NV_OK);
  cut = codec_read_file(name);
  CHECK(cut.size == 12 + 100000 + 8);
  path_of(name, sizeof name, "form-cut.nv");
  write_file(name, cut.data, cut.size - 3);
  path_of(name, sizeof name, "neither");
  write_file(name, "plain words, no form", 20);
  free(t.data);
  free(cut.data);
}

/* Every call that fails leaves an existing target byte for byte as it was, and no new file
 * beside it. */
static void test_failures_keep_the_target(void) {
  static const uint8_t digest_of_nothing[20] = {0};
  static const struct {
    const char* label;
    int decrypt;
    const char* source;
    int mode;
    const uint8_t* iv;
    const char* key;
    const uint8_t* expect;
    int status;
  } cases[] = {
      {"short key, encrypt", 0, "plain-9", NV_MODE_CBC, iv, "abc", NULL, NV_E_EXCEPTION},
      {"key too long, encrypt", 0, "plain-9", NV_MODE_ECB, NULL,
       "0123456789012345678901234567890123456789012345678", NULL, NV_E_EXCEPTION},
      {"all-zero IV, encrypt", 0, "plain-9", NV_MODE_CBC, zero_iv, key, NULL, NV_E_EXCEPTION},
      {"short key, decrypt", 1, "form-9.nv", 0, NULL, "abc", NULL, NV_E_EXCEPTION},
      {"wrong key, fill", 1, "form-9.nv", 0, NULL, wrong, NULL, NV_E_FORMAT_FILL},
      {"wrong key, digest", 1, "form-16.nv", 0, NULL, wrong, digest_of_nothing,
       NV_E_DIGEST_MISMATCH},
      {"right key, other digest", 1, "form-16.nv", 0, NULL, key, digest_of_nothing,
       NV_E_DIGEST_MISMATCH},
      {"cut by 3 bytes", 1, "form-cut.nv", 0, NULL, key, NULL, NV_E_FORMAT_TRUNCATED},
      {"neither form", 1, "neither", 0, NULL, key, NULL, NV_E_FORMAT_UNKNOWN},
  };
  char source[1024], target[1024];
  size_t i;
  path_of(target, sizeof target, "kept-target");
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    int status, key_check = -1;
    write_file(target, old_content, sizeof old_content - 1);
    path_of(source, sizeof source, cases[i].source);
    if (cases[i].decrypt) {
      status = nv_decrypt_file_checked(source, target, cases[i].key, strlen(cases[i].key),
                                       cases[i].expect, &key_check);
      CHECK_IN(cases[i].label, key_check == NV_KEY_UNCHECKED);
    } else {
      status = nv_encrypt_file(source, target, NV_FORM_BYTES, cases[i].mode, cases[i].iv,
                               cases[i].key, strlen(cases[i].key));
    }
    CHECK_IN(cases[i].label, status == cases[i].status);
    CHECK_IN(cases[i].label, file_is(target, old_content, sizeof old_content - 1));
    CHECK_IN(cases[i].label, no_new_files_left());
  }
  /* A failure before anything is written creates no target either. */
  path_of(target, sizeof target, "never-created");
  path_of(source, sizeof source, "form-9.nv");
  CHECK(nv_decrypt_file(source, target, wrong, sizeof wrong - 1) == NV_E_FORMAT_FILL);
  {
    codec_buffer none = codec_read_file(target);
    CHECK(none.size == (size_t)-1);
    free(none.data);
  }
  CHECK(no_new_files_left());
}

/* What confirmed the key: the fill where the text has one, the digest where one was given,
 * nothing for a text of a multiple of 8 bytes; the same through files, streams and readers. */
static void test_key_check(void) {
  static const size_t sizes[] = {0, 1, 8, 9, 16, 65536, 65537};
  char plain[1024], form[1024], target[1024];
  size_t i;
  path_of(plain, sizeof plain, "check-plain");
  path_of(form, sizeof form, "check-form");
  path_of(target, sizeof target, "check-target");
  for (i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
    const int by_fill = sizes[i] % 8 != 0 ? NV_KEY_CHECKED_FILL : NV_KEY_UNCHECKED;
    int line, key_check = -1, ready = 0;
    char label[64];
    uint8_t digest[20];
    codec_buffer t = text_of(sizes[i]), in = {NULL, 0, 0, 0}, out = {NULL, 0, 0, 0};
    nv_stream_callbacks ci, co;
    nv_reader* r = NULL;
    snprintf(label, sizeof label, "%lu bytes", (unsigned long)sizes[i]);
    write_file(plain, t.data, t.size);
    CHECK(nv_sha1_digest(t.data, t.size, digest) == NV_OK);
    for (line = 0; line < 2; ++line) {
      CHECK_IN(label, nv_encrypt_file(plain, form, line ? NV_FORM_LINE : NV_FORM_BYTES, NV_MODE_CFB,
                                      iv, key, sizeof key - 1) == NV_OK);
      CHECK_IN(label, nv_decrypt_file_checked(form, target, key, sizeof key - 1, NULL,
                                              &key_check) == NV_OK);
      CHECK_IN(label, key_check == by_fill && file_is(target, t.data, t.size));
      CHECK_IN(label, nv_decrypt_file_checked(form, target, key, sizeof key - 1, digest,
                                              &key_check) == NV_OK);
      CHECK_IN(label, key_check == NV_KEY_CHECKED_DIGEST && file_is(target, t.data, t.size));
    }
    /* A wrong key on a text without a fill deciphers without a complaint, and says so. */
    if (by_fill == NV_KEY_UNCHECKED) {
      CHECK_IN(label, nv_decrypt_file_checked(form, target, wrong, sizeof wrong - 1, NULL,
                                              &key_check) == NV_OK);
      CHECK_IN(label, key_check == NV_KEY_UNCHECKED);
    }
    /* Streams. */
    free(in.data);
    in = codec_read_file(form);
    ci = codec_callbacks(&in, 1);
    co = codec_callbacks(&out, 1);
    CHECK_IN(label,
             nv_decrypt_stream_checked(&ci, &co, key, sizeof key - 1, digest, &key_check) == NV_OK);
    CHECK_IN(label, key_check == NV_KEY_CHECKED_DIGEST);
    in.pos = out.size = out.pos = 0;
    CHECK_IN(label,
             nv_decrypt_stream_checked(&ci, &co, key, sizeof key - 1, NULL, &key_check) == NV_OK);
    CHECK_IN(label, key_check == by_fill && out.size == t.size);
    in.pos = out.size = out.pos = 0;
    digest[0] ^= 1;
    key_check = -1;
    CHECK_IN(label, nv_decrypt_stream_checked(&ci, &co, key, sizeof key - 1, digest, &key_check) ==
                        NV_E_DIGEST_MISMATCH);
    CHECK_IN(label, key_check == NV_KEY_UNCHECKED);
    /* The reader: no answer before a successful finish. */
    CHECK_IN(label, nv_reader_create(&r, NV_FORM_LINE, key, sizeof key - 1) == NV_OK);
    CHECK_IN(label, nv_reader_key_check(r, &key_check) == NV_E_FORMAT_SEQUENCE);
    CHECK_IN(label, nv_reader_set_tail(r, in.data, in.size) == NV_OK);
    codec_reserve(&out, 2 * in.size + 1024);
    {
      size_t got = 0;
      CHECK_IN(label, nv_reader_update(r, in.data, in.size, out.data, out.capacity, &got) == NV_OK);
    }
    CHECK_IN(label, nv_reader_header(r, &ready, NULL, NULL, NULL, NULL) == NV_OK && ready);
    CHECK_IN(label, nv_reader_finish(r) == NV_OK);
    CHECK_IN(label, nv_reader_key_check(r, &key_check) == NV_OK && key_check == by_fill);
    CHECK_IN(label, nv_reader_key_check(r, NULL) == NV_E_INVALID_ARGUMENT);
    nv_reader_destroy(r);
    free(t.data);
    free(in.data);
    free(out.data);
  }
  CHECK(nv_reader_key_check(NULL, NULL) == NV_E_INVALID_ARGUMENT);
  CHECK(strcmp(nv_status_name(NV_E_DIGEST_MISMATCH), "NV_E_DIGEST_MISMATCH") == 0);
}

#if !defined(_WIN32)
/* Deciphers source into the FIFO fifo, whose read end this process holds open meanwhile
 * (a text smaller than the pipe's buffer fits in it); *got receives what came out. */
static int decrypt_into_fifo(const char* source, const char* fifo, codec_buffer* got) {
  unsigned char chunk[4096];
  ssize_t n;
  int status;
  const int in = open(fifo, O_RDONLY | O_NONBLOCK);
  got->size = got->pos = 0;
  status = nv_decrypt_file(source, fifo, key, sizeof key - 1);
  while (in >= 0 && (n = read(in, chunk, sizeof chunk)) > 0) codec_append(got, chunk, (size_t)n);
  if (in >= 0) close(in);
  return status;
}

/* A replaced target keeps its permissions; a new one gets the default of new files; a link
 * leads to the file that is replaced; devices and FIFOs are no sources, and a device target
 * is written, not replaced. */
static void test_posix_files(void) {
  char source[1024], target[1024], link_name[1024], fifo[1024];
  struct stat st;
  codec_buffer t = text_of(9);
  path_of(source, sizeof source, "form-9.nv");
  path_of(target, sizeof target, "mode-target");
  write_file(target, old_content, sizeof old_content - 1);
  CHECK(chmod(target, 0640) == 0);
  CHECK(nv_decrypt_file(source, target, key, sizeof key - 1) == NV_OK);
  CHECK(stat(target, &st) == 0 && (st.st_mode & 07777) == 0640);
  CHECK(file_is(target, t.data, 9));
  unlink(target);
  umask(027);
  CHECK(nv_decrypt_file(source, target, key, sizeof key - 1) == NV_OK);
  CHECK(stat(target, &st) == 0 && (st.st_mode & 07777) == 0640);
  umask(022);

  path_of(link_name, sizeof link_name, "link-to-target");
  unlink(link_name);
  write_file(target, old_content, sizeof old_content - 1);
  CHECK(symlink("mode-target", link_name) == 0);
  CHECK(nv_decrypt_file(source, link_name, key, sizeof key - 1) == NV_OK);
  CHECK(lstat(link_name, &st) == 0 && S_ISLNK(st.st_mode));
  CHECK(file_is(target, t.data, 9));

  /* Not writable: refused as opening it would be (root may write it). */
  write_file(target, old_content, sizeof old_content - 1);
  CHECK(chmod(target, 0444) == 0);
  if (geteuid() != 0) {
    CHECK(nv_decrypt_file(source, target, key, sizeof key - 1) == NV_E_FCREATE);
    CHECK(file_is(target, old_content, sizeof old_content - 1));
  }
  CHECK(chmod(target, 0644) == 0);

  CHECK(nv_encrypt_file("/dev/zero", target, NV_FORM_BYTES, NV_MODE_ECB, NULL, key,
                        sizeof key - 1) == NV_E_FOPEN);
  CHECK(nv_decrypt_file("/dev/zero", target, key, sizeof key - 1) == NV_E_FOPEN);
  path_of(fifo, sizeof fifo, "fifo");
  unlink(fifo);
  CHECK(mkfifo(fifo, 0600) == 0);
  /* Opening a FIFO for reading would wait for a writer. */
  CHECK(nv_decrypt_file(fifo, target, key, sizeof key - 1) == NV_E_FOPEN);
  CHECK(file_is(target, old_content, sizeof old_content - 1));
  unlink(fifo);

  /* A FIFO target is written, not replaced; the header and the size are checked before a
   * byte goes into it. */
  {
    char cut[1024];
    codec_buffer got = {NULL, 0, 0, 0};
    path_of(cut, sizeof cut, "form-cut.nv");
    CHECK(mkfifo(fifo, 0600) == 0);
    CHECK(decrypt_into_fifo(source, fifo, &got) == NV_OK);
    CHECK(got.size == 9 && memcmp(got.data, t.data, 9) == 0);
    CHECK(decrypt_into_fifo(cut, fifo, &got) == NV_E_FORMAT_TRUNCATED);
    CHECK(got.size == 0);
    free(got.data);
    CHECK(lstat(fifo, &st) == 0 && S_ISFIFO(st.st_mode));
    unlink(fifo);
  }
  CHECK(nv_decrypt_file(source, "/dev/null", key, sizeof key - 1) == NV_OK);
  CHECK(stat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode));
  CHECK(nv_encrypt_file(source, "/dev/null", NV_FORM_LINE, NV_MODE_ECB, NULL, key,
                        sizeof key - 1) == NV_OK);
  CHECK(stat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode));
  CHECK(no_new_files_left());
  free(t.data);
}
#endif

int main(int argc, char** argv) {
  if (argc == 2) {
    work = argv[1];
  } else if (argc == 1) {
    work = NORVANE_FILES_DEFAULT_WORK;
  } else {
    fprintf(stderr, "usage: capi_files_test [WORK_DIR]\n");
    return 2;
  }
  make_inputs();
  test_failures_keep_the_target();
  test_key_check();
#if defined(_WIN32)
  {
    /* A device is written through its name, not replaced. */
    char source[1024];
    path_of(source, sizeof source, "form-9.nv");
    CHECK(nv_decrypt_file(source, "NUL", key, sizeof key - 1) == NV_OK);
    CHECK(nv_encrypt_file(source, "NUL", NV_FORM_LINE, NV_MODE_ECB, NULL, key, sizeof key - 1) ==
          NV_OK);
  }
#else
  test_posix_files();
#endif
  if (failed > 0) {
    fprintf(stderr, "%d checks failed\n", failed);
    return 1;
  }
  printf("capi_files_test: all checks passed\n");
  return 0;
}
