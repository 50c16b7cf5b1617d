/* The C interface against callers that go wrong: key lengths no buffer can have, NULL
 * handles given to the destroy calls, and (with POSIX threads) a thread ended by pthread_exit
 * or pthread_cancel inside a read callback, whose unwinding must reach the thread's start
 * instead of aborting the process. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "norvane/capi/norvane_c.h"

#ifdef NV_TEST_PTHREADS
#include <pthread.h>
#endif

static int failed;

static void check(int ok, const char* what, int line) {
  if (!ok) {
    ++failed;
    fprintf(stderr, "capi_hardening_test.c:%d: FAILED: %s (last error %s: %s)\n", line, what,
            nv_status_name(nv_last_error_code()), nv_last_error_message());
  }
}
#define CHECK(cond) check((cond) ? 1 : 0, #cond, __LINE__)

static const char too_long[] = "Key must be shorter than 48 characters.";

/* Every call that takes a key of the own cipher, with a key length that claims more than the
 * 64 readable bytes behind the pointer (2^40 where size_t holds it): each must refuse it as
 * any key over 48 bytes, without reading further or allocating the length. */
static void test_key_lengths(void) {
  static const size_t lengths[] = {
    49,
#if SIZE_MAX > 0xFFFFFFFFu
    (size_t)1 << 40,
#endif
    SIZE_MAX / 2 + 1,
    SIZE_MAX
  };
  static const uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  char key[64];
  uint8_t buffer[24];
  char line[256];
  size_t i, out_len = 0;
  nv_cipher* cipher = NULL;
  memset(key, 'k', sizeof key);
  CHECK(nv_cipher_create(&cipher) == NV_OK);
  CHECK(nv_cipher_set_mode(cipher, NV_MODE_CBC) == NV_OK);
  CHECK(nv_cipher_set_iv(cipher, iv) == NV_OK);
  CHECK(nv_cipher_encrypt_string(cipher, "text", 4, key, 10, line, sizeof line, &out_len) == NV_OK);
  for (i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {
    const size_t n = lengths[i];
    size_t line_len = out_len, got = 0;
    memset(buffer, 0, sizeof buffer);
    CHECK(nv_cipher_encrypt_buffer(cipher, buffer, 24, key, n) == NV_E_EXCEPTION);
    CHECK(strcmp(nv_last_error_message(), too_long) == 0);
    CHECK(nv_cipher_decrypt_buffer(cipher, buffer, 24, key, n) == NV_E_EXCEPTION);
    CHECK(strcmp(nv_last_error_message(), too_long) == 0);
    CHECK(nv_cipher_encrypt_string(cipher, "text", 4, key, n, line, sizeof line, &got) ==
          NV_E_EXCEPTION);
    CHECK(strcmp(nv_last_error_message(), too_long) == 0);
    CHECK(nv_cipher_decrypt_text(cipher, line, line_len, key, n, 0, buffer, sizeof buffer, &got) ==
          NV_E_EXCEPTION);
    CHECK(strcmp(nv_last_error_message(), too_long) == 0);
    /* The sizes are still checked first, as for any other key. */
    CHECK(nv_cipher_encrypt_buffer(cipher, buffer, 4, key, n) == NV_E_MIN_SIZE);
    /* The codec's writers and readers take keys the same way. */
    {
      nv_writer* writer = NULL;
      nv_reader* reader = NULL;
      CHECK(nv_writer_create(&writer, NV_FORM_BYTES, NV_MODE_CBC, iv, key, n, 4) ==
            NV_E_EXCEPTION);
      CHECK(strcmp(nv_last_error_message(), too_long) == 0);
      CHECK(writer == NULL);
      if (nv_reader_create(&reader, NV_FORM_BYTES, key, n) == NV_OK) {
        static const uint8_t header[12] = {1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
        CHECK(nv_reader_update(reader, header, sizeof header, buffer, sizeof buffer, &got) ==
              NV_E_EXCEPTION);
        CHECK(strcmp(nv_last_error_message(), too_long) == 0);
        nv_reader_destroy(reader);
      } else {
        CHECK(strcmp(nv_last_error_message(), too_long) == 0);
      }
    }
  }
  CHECK(nv_cipher_destroy(cipher) == NV_OK);
}

static void test_destroy_null(void) {
  CHECK(nv_cipher_destroy(NULL) == NV_OK);
  CHECK(nv_sha1_destroy(NULL) == NV_OK);
  CHECK(nv_blowfish_destroy(NULL) == NV_OK);
}

#ifdef NV_TEST_PTHREADS

/* A stream in memory whose read callback ends its thread. */
typedef struct ending_stream {
  uint8_t data[4096];
  int64_t pos;
  int cancel; /* 0: pthread_exit in read; 1: pthread_cancel of itself, then a cancellation point */
  nv_cipher* cipher;
  int cleaned_up;
} ending_stream;

static int32_t NV_CALL ending_read(void* context, void* buffer, int32_t count) {
  ending_stream* s = (ending_stream*)context;
  (void)buffer;
  (void)count;
  if (s->cancel) {
    pthread_cancel(pthread_self());
    pthread_testcancel();
  } else {
    pthread_exit(s);
  }
  return -1; /* not reached */
}

static int32_t NV_CALL ending_write(void* context, const void* buffer, int32_t count) {
  (void)context;
  (void)buffer;
  return count;
}

static int64_t NV_CALL ending_seek(void* context, int64_t offset, int32_t origin) {
  ending_stream* s = (ending_stream*)context;
  if (origin == NV_SEEK_BEGIN) s->pos = offset;
  if (origin == NV_SEEK_CURRENT) s->pos += offset;
  if (origin == NV_SEEK_END) s->pos = (int64_t)sizeof s->data + offset;
  return s->pos;
}

static int64_t NV_CALL ending_size(void* context) {
  (void)context;
  return (int64_t)sizeof(((ending_stream*)0)->data);
}

/* Runs while the thread unwinds: the handle is freed as a careful caller would. */
static void cleaned_up(void* context) {
  ending_stream* s = (ending_stream*)context;
  nv_cipher_destroy(s->cipher);
  s->cleaned_up = 1;
}

static void* run_stream(void* context) {
  ending_stream* s = (ending_stream*)context;
  nv_stream_callbacks callbacks;
  int decipher = s->cancel; /* one of each: both directions run through the guard */
  if (nv_cipher_create(&s->cipher) != NV_OK) return NULL;
  callbacks.context = s;
  callbacks.read = ending_read;
  callbacks.write = ending_write;
  callbacks.seek = ending_seek;
  callbacks.size = ending_size;
  callbacks.set_size = NULL;
  pthread_cleanup_push(cleaned_up, s);
  if (decipher)
    nv_cipher_decrypt_stream(s->cipher, &callbacks, "stream-key", 10);
  else
    nv_cipher_encrypt_stream(s->cipher, &callbacks, "stream-key", 10);
  pthread_cleanup_pop(1);
  return NULL; /* not reached: the read callback ends the thread */
}

static void test_thread_ended_in_callback(int cancel) {
  static ending_stream stream;
  pthread_t thread;
  void* result = NULL;
  memset(&stream, 0, sizeof stream);
  stream.cancel = cancel;
  CHECK(pthread_create(&thread, NULL, run_stream, &stream) == 0);
  CHECK(pthread_join(thread, &result) == 0);
  CHECK(result == (cancel ? PTHREAD_CANCELED : (void*)&stream));
  CHECK(stream.cleaned_up == 1); /* the unwinding reached the thread's own frame */
}

#endif

int main(void) {
  test_key_lengths();
  test_destroy_null();
#ifdef NV_TEST_PTHREADS
  test_thread_ended_in_callback(0);
  test_thread_ended_in_callback(1);
  /* The library still serves this thread afterwards. */
  {
    uint8_t digest[NV_SHA1_DIGEST_SIZE];
    CHECK(nv_sha1_digest("abc", 3, digest) == NV_OK && digest[0] == 0xa9);
  }
#endif
  if (failed != 0) return 1;
  printf("capi_hardening_test passed\n");
  return 0;
}
