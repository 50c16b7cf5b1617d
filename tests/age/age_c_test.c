/* The age writer's header as C99 and the shared library as a C program links it: a text
 * written in odd pieces to a recipient, the output's size against the format's (the header,
 * the nonce, one tag per chunk), and the statuses of a call out of order and of a bad recipient. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <norvane/age/norvane_age.h>

struct sink {
  size_t size;
  size_t header; /* the bytes of the first call: the header */
  size_t nonce;  /* of the second: the payload's nonce */
  int calls;
};

static int count(void* context, const uint8_t* data, size_t len) {
  struct sink* s = (struct sink*)context;
  (void)data;
  if (s->calls == 0) s->header = len;
  if (s->calls == 1) s->nonce = len;
  ++s->calls;
  s->size += len;
  return 0;
}

static int check(int ok, const char* what) {
  if (!ok) fprintf(stderr, "FAIL: %s (%s)\n", what, nv_age_last_error_message());
  return ok ? 0 : 1;
}

int main(void) {
  static const char recipient[] = "age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj";
  const size_t text_len = 3 * NV_AGE_CHUNK_SIZE + 5;
  uint8_t* text = (uint8_t*)calloc(text_len, 1);
  struct sink out = {0, 0, 0, 0};
  nv_age_writer* w = NULL;
  uint64_t taken = 0;
  size_t at, chunks;
  int failures = 0;
  if (text == NULL) return 1;

  failures += check(nv_age_api_version() == NV_AGE_API_VERSION, "api version");
  failures += check(nv_age_writer_create(&w) == NV_AGE_OK, "create");
  failures += check(nv_age_writer_write(w, text, 1) == NV_AGE_E_STATE, "write before start");
  failures += check(nv_age_last_error_code() == NV_AGE_E_STATE, "last error code");
  failures +=
      check(nv_age_writer_add_recipient(w, "age1", 4) == NV_AGE_E_RECIPIENT, "bad recipient");
  failures += check(strcmp(nv_age_status_name(NV_AGE_E_RECIPIENT), "NV_AGE_E_RECIPIENT") == 0,
                    "status name");
  failures += check(nv_age_writer_add_recipient(w, recipient, strlen(recipient)) == NV_AGE_OK,
                    "add recipient");
  failures += check(nv_age_writer_start(w, count, &out) == NV_AGE_OK, "start");
  for (at = 0; at < text_len; at += 1000) {
    size_t part = text_len - at < 1000 ? text_len - at : 1000;
    if (nv_age_writer_write(w, text + at, part) != NV_AGE_OK) {
      failures += check(0, "write");
      break;
    }
  }
  failures += check(nv_age_writer_finish(w) == NV_AGE_OK, "finish");
  failures +=
      check(nv_age_writer_plain_size(w, &taken) == NV_AGE_OK && taken == text_len, "plain size");
  chunks = (text_len + NV_AGE_CHUNK_SIZE - 1) / NV_AGE_CHUNK_SIZE;
  failures += check(out.nonce == 16, "the nonce: 16 bytes");
  failures += check(out.size == out.header + 16 + text_len + chunks * NV_AGE_TAG_SIZE,
                    "size: the header, the nonce, the text, a tag per chunk");
  failures += check(out.calls == 2 + (int)chunks, "calls: the header, the nonce, each chunk");
  nv_age_writer_destroy(w);
  free(text);
  if (failures == 0) {
    printf("norvane_age from C: %lu bytes in %d calls\n", (unsigned long)out.size, out.calls);
  }
  return failures == 0 ? 0 : 1;
}
