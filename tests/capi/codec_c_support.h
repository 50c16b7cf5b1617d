/* Helpers of the C programs that drive the codec: a stream in memory behind the callbacks
 * (which can be made unable to seek), files read whole, hex. */
#ifndef NORVANE_TESTS_CAPI_CODEC_C_SUPPORT_H
#define NORVANE_TESTS_CAPI_CODEC_C_SUPPORT_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "norvane/capi/norvane_c.h"

/* Bytes from 0 to size are the stream's content, pos is where the next read or write starts, and
   capacity is what data can hold. An all-zero value is a valid empty stream; the owner releases
   data with free. */
typedef struct codec_buffer {
  unsigned char* data;
  size_t size, capacity, pos;
} codec_buffer;

/* Growth doubles the request and adds 16, so that many small appends move the data rarely: asking
   for 10 bytes allocates 36. The data may move, so no pointer into it may be kept across a call. */
static inline void codec_reserve(codec_buffer* b, size_t size) {
  if (size <= b->capacity) return;
  b->capacity = size * 2 + 16;
  b->data = (unsigned char*)realloc(b->data, b->capacity);
  if (b->data == NULL) abort();
}

static inline void codec_append(codec_buffer* b, const void* data, size_t size) {
  codec_reserve(b, b->size + size);
  /* memcpy may not be given a null pointer even for zero bytes, hence the test. */
  if (size > 0) memcpy(b->data + b->size, data, size);
  b->size += size;
}

static inline int32_t NV_CALL codec_read(void* context, void* buffer, int32_t count) {
  codec_buffer* b = (codec_buffer*)context;
  /* A short count is how the end shows: with 3 bytes left and 10 asked for, 3 are delivered, and
     the next call returns 0. */
  size_t n = b->size - b->pos < (size_t)count ? b->size - b->pos : (size_t)count;
  memcpy(buffer, b->data + b->pos, n);
  b->pos += n;
  return (int32_t)n;
}

static inline int32_t NV_CALL codec_write(void* context, const void* buffer, int32_t count) {
  codec_buffer* b = (codec_buffer*)context;
  codec_reserve(b, b->pos + (size_t)count);
  memcpy(b->data + b->pos, buffer, (size_t)count);
  b->pos += (size_t)count;
  /* Writing over earlier bytes keeps the size: with size 10 and pos 4, three bytes leave it at 10,
     while eight end at 12 and raise it to 12. */
  if (b->pos > b->size) b->size = b->pos;
  return count;
}

static inline int64_t NV_CALL codec_seek(void* context, int64_t offset, int32_t origin) {
  codec_buffer* b = (codec_buffer*)context;
  int64_t base = origin == NV_SEEK_BEGIN     ? 0
                 : origin == NV_SEEK_CURRENT ? (int64_t)b->pos
                                             : (int64_t)b->size;
  /* A target before the start is refused and pos stays where it was. */
  if (base + offset < 0) return -1;
  b->pos = (size_t)(base + offset);
  return (int64_t)b->pos;
}

static inline int64_t NV_CALL codec_size(void* context) {
  return (int64_t)((codec_buffer*)context)->size;
}

/* Callbacks over b; without seek when seekable is 0. */
static inline nv_stream_callbacks codec_callbacks(codec_buffer* b, int seekable) {
  nv_stream_callbacks c;
  c.context = b;
  c.read = codec_read;
  c.write = codec_write;
  c.seek = seekable ? codec_seek : NULL;
  c.size = codec_size;
  c.set_size = NULL;
  return c;
}

/* The whole file, or size (size_t)-1 when it cannot be read. */
static inline codec_buffer codec_read_file(const char* path) {
  codec_buffer b = {NULL, 0, 0, 0};
  unsigned char chunk[4096];
  size_t n;
  FILE* f = fopen(path, "rb");
  if (f == NULL) {
    b.size = (size_t)-1;
    return b;
  }
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) codec_append(&b, chunk, n);
  fclose(f);
  /* Makes data non-null for an empty file too. */
  codec_reserve(&b, b.size + 1);
  return b;
}

static inline int codec_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* The bytes of hex digits ("" for none); 0 when text is not hex. */
static inline int codec_from_hex(const char* text, size_t length, codec_buffer* out) {
  size_t i;
  out->size = out->pos = 0;
  /* The extra byte gives out a non-null pointer even for no digits. */
  codec_reserve(out, length / 2 + 1);
  if (length % 2 != 0) return 0;
  for (i = 0; i < length; i += 2) {
    int hi = codec_hex_digit(text[i]), lo = codec_hex_digit(text[i + 1]);
    /* The bytes before the bad digit stay in out: "00zz" fails with a size of 1. */
    if (hi < 0 || lo < 0) return 0;
    /* "a7" gives 10 * 16 + 7 = 167. */
    out->data[out->size++] = (unsigned char)(hi * 16 + lo);
  }
  return 1;
}

#endif
