/* The one table of format verdicts (tests/data/format_policy.tsv) through the C interface:
 * each input deciphered whole from a stream that can seek (nv_decrypt_stream), and again
 * through a reader handle of its form in pieces of one byte, must give the table's status,
 * message and text.
 * Usage: format_policy_test [TABLE]          checks every row (without TABLE the tree's)
 *        format_policy_test --print INPUTS   writes the table's rows for rows of the first
 *                                            three columns (for adding cases) */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codec_c_support.h"
#include "norvane/capi/norvane_c.h"

/* What one way of deciphering gave for one row. The text's storage is reused from row to row and
   freed at the end of main. */
typedef struct verdict {
  int status;
  char message[512];
  codec_buffer text;
} verdict;

static void keep(verdict* v, int status) {
  v->status = status;
  /* The message is copied at once, so that the verdict doesn't depend on what later library calls
     do to the last error. It is cut to 511 characters, and success leaves it empty. */
  snprintf(v->message, sizeof v->message, "%s", status == NV_OK ? "" : nv_last_error_message());
}

/* The callbacks move pos, and the row's input is const and needed again by pieces, so the stream
   runs over a private copy. A failed run may leave the text written so far in v. */
static void whole(const codec_buffer* input, const char* key, verdict* v) {
  codec_buffer in = {NULL, 0, 0, 0};
  nv_stream_callbacks ci, co;
  v->text.size = v->text.pos = 0;
  codec_append(&in, input->data, input->size);
  ci = codec_callbacks(&in, 1);
  co = codec_callbacks(&v->text, 1);
  keep(v, nv_decrypt_stream(&ci, &co, key, strlen(key)));
  free(in.data);
}

/* Create, set the tail, update for each byte, then finish: the first status that isn't NV_OK stops
   the chain and becomes the verdict, so a later step can't hide an earlier error. */
static void pieces(const codec_buffer* input, const char* key, verdict* v) {
  /* The form is guessed from the first 64 bytes at most. A negative result is itself a status, so
     an unrecognised input gets its verdict without a reader being made. */
  const int form = nv_guess_form(input->data, input->size < 64 ? input->size : 64);
  nv_reader* r = NULL;
  unsigned char out[64];
  size_t i, n = 0;
  int status;
  v->text.size = v->text.pos = 0;
  if (form < 0) {
    keep(v, form);
    return;
  }
  status = nv_reader_create(&r, form, key, strlen(key));
  /* The reader gets the whole input as its tail before the first update, since single bytes can't
     show it what lies at the end. */
  if (status == NV_OK) status = nv_reader_set_tail(r, input->data, input->size);
  for (i = 0; status == NV_OK && i < input->size; ++i) {
    status = nv_reader_update(r, input->data + i, 1, out, sizeof out, &n);
    /* One byte in may yield any number of bytes out, so n decides how much is kept. */
    if (status == NV_OK) codec_append(&v->text, out, n);
  }
  if (status == NV_OK) status = nv_reader_finish(r);
  /* The message is taken before the reader is destroyed, while it still belongs to the failure. */
  keep(v, status);
  nv_reader_destroy(r);
}

static void print_hex(FILE* f, const codec_buffer* b) {
  size_t i;
  /* An empty text is written as "-", the mark that main reads back as no digits, so the column is
     never blank. */
  if (b->size == 0) fputc('-', f);
  for (i = 0; i < b->size; ++i) fprintf(f, "%02x", b->data[i]);
}

/* Splits line into at most max tab-separated fields (in place); returns their count. */
static int fields(char* line, char** out, int max) {
  int n = 0;
  char* p = line;
  size_t len = strlen(line);
  while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = '\0';
  while (n < max) {
    out[n++] = p;
    p = strchr(p, '\t');
    if (p == NULL) break;
    *p++ = '\0';
  }
  return n;
}

/* The exit status is 0 when all rows agree or after printing, 1 for a mismatch or a table without
   rows, and 2 for bad usage, an unreadable table or a malformed row. */
int main(int argc, char** argv) {
  const int printing = argc == 3 && strcmp(argv[1], "--print") == 0;
  FILE* table;
  char line[1 << 16];
  int rows = 0, failed = 0;
  codec_buffer input = {NULL, 0, 0, 0}, expected = {NULL, 0, 0, 0};
  verdict a, b;
  memset(&a, 0, sizeof a);
  memset(&b, 0, sizeof b);
  /* The last argument is the file in both modes: the table to check, or the INPUTS after --print. */
  const char* path = argc == 1 ? NORVANE_POLICY_DEFAULT_TABLE : argv[argc - 1];
  if (argc > 2 && !printing) {
    fprintf(stderr, "usage: format_policy_test [TABLE] | --print INPUTS\n");
    return 2;
  }
  table = fopen(path, "r");
  if (table == NULL) {
    fprintf(stderr, "cannot open %s\n", path);
    return 2;
  }
  while (fgets(line, sizeof line, table) != NULL) {
    char* f[6] = {NULL, NULL, NULL, NULL, NULL, NULL};
    int n;
    if (line[0] == '#' || line[0] == '\n') continue;
    n = fields(line, f, 6);
    /* Printing needs only the first three columns, checking needs all six: a name, the key, the
       input in hex, the status name, the message and the text in hex. */
    if (n < 3 || (!printing && n != 6) ||
        !codec_from_hex(f[2], strcmp(f[2], "-") == 0 ? 0 : strlen(f[2]), &input)) {
      /* Rows are counted without comments and blank lines, so this number isn't a line number of
         the file. It is rows + 1 here because the count rises only once the row is accepted. */
      fprintf(stderr, "format_policy: malformed row %d\n", rows + 1);
      return 2;
    }
    ++rows;
    whole(&input, f[1], &a);
    pieces(&input, f[1], &b);
    if (printing) {
      printf("%s\t%s\t%s\t%s\t%s\t", f[0], f[1], f[2], nv_status_name(a.status),
             a.status == NV_OK ? "-" : a.message);
      print_hex(stdout, &a.text);
      printf("\n");
      /* The printed row comes from the whole-stream run. A reader that disagrees in status or
         message is reported on stderr, which keeps the rows on stdout usable, and doesn't change
         the exit status. */
      if (a.status != b.status || strcmp(a.message, b.message) != 0) {
        fprintf(stderr, "%s: pieces differ: %s %s\n", f[0], nv_status_name(b.status), b.message);
      }
      continue;
    }
    if (!codec_from_hex(f[5], strcmp(f[5], "-") == 0 ? 0 : strlen(f[5]), &expected)) {
      fprintf(stderr, "format_policy: malformed text in row %d\n", rows);
      return 2;
    }
    {
      const verdict* got[2];
      const char* how[2] = {"whole stream", "reader in pieces of 1"};
      int k;
      got[0] = &a;
      got[1] = &b;
      for (k = 0; k < 2; ++k) {
        /* Success has an empty message, which the table writes as "-". */
        const char* message = got[k]->status == NV_OK ? "-" : got[k]->message;
        /* The text counts only when deciphering succeeded. */
        const int text_ok =
            got[k]->status != NV_OK ||
            (got[k]->text.size == expected.size &&
             (expected.size == 0 || memcmp(got[k]->text.data, expected.data, expected.size) == 0));
        if (strcmp(nv_status_name(got[k]->status), f[3]) != 0 || strcmp(message, f[4]) != 0 ||
            !text_ok) {
          fprintf(stderr, "format_policy: %s (%s): got %s \"%s\"%s, expected %s \"%s\"\n", f[0],
                  how[k], nv_status_name(got[k]->status), message,
                  text_ok ? "" : " and another text", f[3], f[4]);
          /* Each way counts by itself, so one row can add two failures. */
          ++failed;
        }
      }
    }
  }
  fclose(table);
  free(input.data);
  free(expected.data);
  free(a.text.data);
  free(b.text.data);
  if (printing) return 0;
  /* A table with nothing to check fails, so that an emptied file can't pass unnoticed. */
  if (rows == 0) {
    fprintf(stderr, "format_policy: no rows in %s\n", path);
    return 1;
  }
  printf("format_policy: %d rows, %d failures\n", rows, failed);
  return failed == 0 ? 0 : 1;
}
