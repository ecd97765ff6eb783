/*
 * sockbench: load generator and test servers for measuring a relaying proxy
 * (SOCKS4, SOCKS5, a plain TCP relay, or no proxy at all) on loopback.
 *
 *   sockbench server MODE LISTEN_ADDR [ARGS]
 *   sockbench client TEST KIND PROXY_ADDR DEST_ADDR [ARGS]
 *
 * KIND: none (straight to DEST), plain (to PROXY, no handshake: a relay with a
 * fixed destination), socks4, socks5 (CONNECT to DEST through PROXY).
 *
 *   client TEST [ARGS]                    server MODE it needs
 *   up BYTES [SECS]                       sink
 *   down BYTES [SECS]                     source
 *   rate COUNT CONCURRENCY [SECS]         echo (closes first after a 'Q')
 *   lat COUNT SIZE [SECS [IDLE]]          echo (IDLE: connections held open meanwhile)
 *   idle COUNT HOLD_SECS                  echo
 *   push BYTES [SECS]                     slowsink RATE SECS
 *   slowread BYTES RATE [SECS]            source
 *   flapup FRAMES SIZE [SECS [PER_WRITE]] flapsink
 *   flapdown FRAMES SIZE [SECS]           flapsource
 *   capture COUNT PROFILE_BYTES [SECS]    none: the client listens on DEST itself
 *
 * Every address is IPV4:PORT and must lie in 127.0.0.0/8; anything else is
 * refused.  Every loop is bounded in count and in time, every socket has
 * send/receive time-outs, and each process ends itself with alarm().
 * The client prints one JSON object per test on stdout; the server prints one
 * JSON object per connection it served.  See README.md for the figures.
 *
 * capture sends set-user-info requests (SNAC 2/4) to a destination on port
 * 5190 that it serves itself and times each one from the write to the last
 * byte of what arrives, alternating with an ordinary frame of the same size;
 * it checks whether the proxy rewrote the request and renumbered the frames.
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { CHUNK = 256 * 1024, IO_TIMEOUT_S = 30, SERVER_LIFETIME_S = 900 };
enum kind { K_NONE, K_PLAIN, K_SOCKS4, K_SOCKS5 };

struct target {
    enum kind kind;
    struct sockaddr_in proxy, dest;
};

static volatile sig_atomic_t stopping; /* set by SIGTERM: finish, report, exit */
static char chunk[CHUNK];             /* payload of bulk transfers */

/* ---------- small helpers ---------- */

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

static void fail(const char *msg)
{
    fprintf(stderr, "sockbench: %s%s%s\n", msg, errno ? ": " : "", errno ? strerror(errno) : "");
    exit(2);
}

static double cpu_seconds(void)
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

static struct sockaddr_in parse_addr(const char *s)
{
    char host[64];
    const char *colon = strrchr(s, ':');
    errno = 0;
    if (!colon || colon - s >= (long)sizeof host) fail("address must be IPV4:PORT");
    memcpy(host, s, colon - s);
    host[colon - s] = 0;
    struct sockaddr_in a = {.sin_family = AF_INET, .sin_port = htons((uint16_t)atoi(colon + 1))};
    if (inet_pton(AF_INET, host, &a.sin_addr) != 1) fail("bad IPv4 address");
    if ((ntohl(a.sin_addr.s_addr) >> 24) != 127) fail("only loopback addresses (127.0.0.0/8) are allowed");
    return a;
}

static void put64(uint8_t *p, uint64_t v)
{
    for (int i = 7; i >= 0; i--, v >>= 8) p[i] = (uint8_t)v;
}

static uint64_t get64(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v = v << 8 | p[i];
    return v;
}

/* Returns 0 when all n bytes went out; -1 on error, time-out or SIGTERM. */
static int write_all(int fd, const void *p, size_t n)
{
    while (n) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR && !stopping) continue;
        if (k <= 0) return -1;
        p = (const char *)p + k;
        n -= (size_t)k;
    }
    return 0;
}

/* Returns 0 when all n bytes came in; -1 on end of stream, error or time-out. */
static int read_all(int fd, void *p, size_t n)
{
    while (n) {
        ssize_t k = read(fd, p, n);
        if (k < 0 && errno == EINTR && !stopping) continue;
        if (k <= 0) return -1;
        p = (char *)p + k;
        n -= (size_t)k;
    }
    return 0;
}

static void tune(int fd)
{
    int one = 1;
    struct timeval tv = {.tv_sec = IO_TIMEOUT_S};
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

static int cmp_double(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* Sorts v and returns the q-quantile (nearest rank). */
static double quantile(double *v, size_t n, double q)
{
    if (!n) return NAN;
    qsort(v, n, sizeof *v, cmp_double);
    size_t i = (size_t)ceil(q * (double)n);
    return v[i ? i - 1 : 0];
}

/* Listens on a, waiting up to 60 s while another program holds the port. */
static int listen_on(const struct sockaddr_in *a, const char *text)
{
    int lfd = socket(AF_INET, SOCK_STREAM, 0), one = 1;
    setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    for (int tries = 0; bind(lfd, (const struct sockaddr *)a, sizeof *a) < 0; tries++) {
        /* Another program on this machine may hold the port for a while (5190 is popular). */
        if (errno != EADDRINUSE || tries == 600 || stopping) fail("cannot bind");
        if (tries == 0) fprintf(stderr, "sockbench: %s is in use; waiting up to 60 s\n", text);
        usleep(100 * 1000);
    }
    if (listen(lfd, 4096)) fail("cannot listen");
    return lfd;
}

/* ---------- FLAP frames: 2A, channel, sequence (2), data length (2), data ---------- */

enum { FLAP_HDR = 6, CH_DATA = 2, CH_CONTROL = 4 };

static uint16_t next_seq(uint16_t s) { return s == 65534 ? 0 : (uint16_t)(s + 1); } /* 65535 is skipped */

/* Whether seq may follow prev in a renumbered stream: the next number, where a proxy's 16-bit counter may also
 * pass through 65535 on its way from 65534 to 0. */
static int seq_follows(uint16_t prev, uint16_t seq) { return seq == next_seq(prev) || (prev == 65534 && seq == 65535); }

static void flap_header(uint8_t *f, uint8_t channel, uint16_t seq, uint16_t len)
{
    f[0] = 0x2A;
    f[1] = channel;
    f[2] = (uint8_t)(seq >> 8);
    f[3] = (uint8_t)seq;
    f[4] = (uint8_t)(len >> 8);
    f[5] = (uint8_t)len;
}

/* Writes a control frame carrying up to two 64-bit numbers. */
static int flap_send_control(int fd, uint16_t seq, uint64_t a, uint64_t b)
{
    uint8_t f[FLAP_HDR + 16];
    flap_header(f, CH_CONTROL, seq, 16);
    put64(f + 6, a);
    put64(f + 14, b);
    return write_all(fd, f, sizeof f);
}

/* Sends up to `frames` data frames of `size` bytes (header included),
 * `per_write` per write (0: as many as fit in 64 KiB), numbered 1, 2, ... like
 * the proxy under test numbers them; stops early at `deadline`.  Ends with a
 * control frame holding the count.  Returns the count. */
static uint64_t flap_send_frames(int fd, uint64_t frames, unsigned size, unsigned per_write, double deadline,
                                 uint16_t *seq)
{
    static uint8_t batch[64 * 1024];
    unsigned per_batch = sizeof batch / size;
    if (per_write && per_write < per_batch) per_batch = per_write;
    memset(batch, 0, sizeof batch); /* data bytes stay zero */
    uint64_t sent = 0;
    while (sent < frames && now() < deadline) {
        unsigned n = frames - sent < per_batch ? (unsigned)(frames - sent) : per_batch;
        for (unsigned i = 0; i < n; i++) {
            *seq = next_seq(*seq);
            flap_header(batch + (size_t)i * size, CH_DATA, *seq, (uint16_t)(size - FLAP_HDR));
        }
        if (write_all(fd, batch, (size_t)n * size)) break;
        sent += n;
    }
    *seq = next_seq(*seq);
    flap_send_control(fd, *seq, sent, 0);
    return sent;
}

struct flap_count {
    uint64_t frames, bytes, bad_seq, announced; /* announced: count in the closing control frame */
    int ended, desync;
};

/* Reads and checks frames until the closing control frame, a broken stream,
 * end of stream or `deadline`.  Sequence numbers must run on by one from the
 * first frame's: a proxy's counter may go on from an earlier connection that
 * used the same slot. */
static void flap_receive(int fd, double deadline, struct flap_count *c)
{
    static uint8_t buf[CHUNK];
    size_t have = 0;
    uint16_t prev = 0;
    int first = 1;
    while (!c->ended && !c->desync && now() < deadline) {
        ssize_t n = read(fd, buf + have, sizeof buf - have);
        if (n < 0 && errno == EINTR && !stopping) continue;
        if (n <= 0) break;
        have += (size_t)n;
        size_t off = 0;
        while (have - off >= FLAP_HDR) {
            const uint8_t *f = buf + off;
            if (f[0] != 0x2A) { c->desync = 1; break; }
            size_t len = (size_t)f[4] << 8 | f[5];
            if (have - off < FLAP_HDR + len) break;
            uint16_t seq = (uint16_t)(f[2] << 8 | f[3]);
            if (!first && !seq_follows(prev, seq)) c->bad_seq++;
            first = 0;
            prev = seq;
            off += FLAP_HDR + len;
            if (f[1] == CH_CONTROL) {
                c->ended = 1;
                if (len >= 8) c->announced = get64(f + 6);
                break;
            }
            c->frames++;
            c->bytes += FLAP_HDR + len;
        }
        memmove(buf, buf + off, have - off);
        have -= off;
    }
}

/* ---------- client side ---------- */

/* Connects to the destination, directly or through the proxy.  -1 on failure. */
static int open_conn(const struct target *t)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    tune(fd);
    const struct sockaddr_in *a = t->kind == K_NONE ? &t->dest : &t->proxy;
    if (connect(fd, (const struct sockaddr *)a, sizeof *a) < 0) goto bad;
    if (t->kind == K_SOCKS4) {
        /* 04 01 PORT(2) IPV4(4) empty-userid 00; reply 00 5A PORT IPV4 */
        uint8_t req[9] = {4, 1}, rep[8];
        memcpy(req + 2, &t->dest.sin_port, 2);
        memcpy(req + 4, &t->dest.sin_addr, 4);
        if (write_all(fd, req, sizeof req) || read_all(fd, rep, sizeof rep) || rep[1] != 0x5A) goto bad;
    } else if (t->kind == K_SOCKS5) {
        /* greeting 05 01 00 -> 05 00; then 05 01 00 01 IPV4 PORT -> 05 00 00 ATYP ADDR PORT */
        uint8_t hello[3] = {5, 1, 0}, method[2], req[10] = {5, 1, 0, 1}, rep[4], skip[262];
        memcpy(req + 4, &t->dest.sin_addr, 4);
        memcpy(req + 8, &t->dest.sin_port, 2);
        if (write_all(fd, hello, 3) || read_all(fd, method, 2) || method[0] != 5 || method[1] != 0) goto bad;
        if (write_all(fd, req, sizeof req) || read_all(fd, rep, 4) || rep[1] != 0) goto bad;
        size_t rest = rep[3] == 1 ? 6 : rep[3] == 4 ? 18 : 0;
        if (rep[3] == 3 && read_all(fd, skip, 1) == 0) rest = skip[0] + 2u;
        if (!rest || read_all(fd, skip, rest)) goto bad;
    }
    return fd;
bad:
    close(fd);
    return -1;
}

static int must_open(const struct target *t)
{
    int fd = open_conn(t);
    if (fd < 0) fail("could not open a connection through the proxy");
    return fd;
}

/* Bulk client -> server: 8-byte length, the bytes, then the sink's 8-byte count. */
static void test_up(const struct target *t, uint64_t bytes, double secs)
{
    int fd = must_open(t);
    uint8_t hdr[8], ack[8] = {0};
    put64(hdr, bytes);
    double t0 = now(), deadline = t0 + secs;
    uint64_t sent = 0;
    int ok = write_all(fd, hdr, 8) == 0;
    while (ok && sent < bytes && now() < deadline) {
        size_t n = bytes - sent < CHUNK ? (size_t)(bytes - sent) : CHUNK;
        ok = write_all(fd, chunk, n) == 0;
        if (ok) sent += n;
    }
    int complete = ok && sent == bytes && read_all(fd, ack, 8) == 0 && get64(ack) == bytes;
    double el = now() - t0;
    printf("{\"test\":\"up\",\"bytes\":%llu,\"complete\":%d,\"secs\":%.6f,\"MBps\":%.1f,\"cpu_s\":%.3f}\n",
           (unsigned long long)sent, complete, el, sent / el / 1e6, cpu_seconds());
    close(fd);
}

/* Bulk server -> client: ask for `bytes`, read them all. */
static void test_down(const struct target *t, uint64_t bytes, double secs)
{
    int fd = must_open(t);
    uint8_t hdr[8];
    put64(hdr, bytes);
    double t0 = now(), deadline = t0 + secs;
    uint64_t got = 0;
    if (write_all(fd, hdr, 8) == 0)
        while (got < bytes && now() < deadline) {
            ssize_t n = read(fd, chunk, CHUNK);
            if (n <= 0) break;
            got += (uint64_t)n;
        }
    double el = now() - t0;
    printf("{\"test\":\"down\",\"bytes\":%llu,\"complete\":%d,\"secs\":%.6f,\"MBps\":%.1f,\"cpu_s\":%.3f}\n",
           (unsigned long long)got, got == bytes, el, got / el / 1e6, cpu_seconds());
    close(fd);
}

/* Connection setup: connect + handshake + 1-byte echo + close, by `conc` threads. */
/* The byte is 'Q': the echo server answers it and closes first, and the client
 * closes after the end of stream.  So the TIME_WAIT sockets stay on listening
 * ports, and tens of thousands of connections do not use up the ephemeral
 * ports that the proxy needs for its own outgoing connections. */
struct rate_job {
    const struct target *t;
    atomic_long next, unclosed;
    long n;
    double deadline;
    double *setup; /* per connection: seconds, -1 failed, NAN not started */
};

static void *rate_worker(void *arg)
{
    struct rate_job *j = arg;
    for (;;) {
        long i = atomic_fetch_add(&j->next, 1);
        if (i >= j->n || now() >= j->deadline) break;
        double a = now();
        int fd = open_conn(j->t);
        char b = 'Q';
        int ok = fd >= 0 && write_all(fd, &b, 1) == 0 && read_all(fd, &b, 1) == 0 && b == 'Q';
        j->setup[i] = ok ? now() - a : -1;
        struct pollfd p = {.fd = fd, .events = POLLIN};
        if (ok && !(poll(&p, 1, 2000) == 1 && read(fd, &b, 1) == 0)) atomic_fetch_add(&j->unclosed, 1);
        if (fd >= 0) close(fd);
    }
    return NULL;
}

static void test_rate(const struct target *t, long n, int conc, double secs)
{
    struct rate_job j = {.t = t, .n = n};
    pthread_t th[1024];
    if (conc < 1 || conc > 1024) fail("concurrency must be 1..1024");
    j.setup = malloc(sizeof(double) * (size_t)n);
    for (long i = 0; i < n; i++) j.setup[i] = NAN;
    double t0 = now();
    j.deadline = t0 + secs;
    for (int i = 0; i < conc; i++) pthread_create(&th[i], NULL, rate_worker, &j);
    for (int i = 0; i < conc; i++) pthread_join(th[i], NULL);
    double el = now() - t0;
    long ok = 0, failed = 0;
    for (long i = 0; i < n; i++) {
        if (j.setup[i] >= 0) j.setup[ok++] = j.setup[i];
        else if (j.setup[i] == -1) failed++;
    }
    double med = quantile(j.setup, (size_t)ok, 0.5), p99 = quantile(j.setup, (size_t)ok, 0.99);
    printf("{\"test\":\"rate\",\"conc\":%d,\"ok\":%ld,\"failed\":%ld,\"unclosed\":%ld,\"secs\":%.6f,"
           "\"per_s\":%.1f,\"median_ms\":%.3f,\"p99_ms\":%.3f,\"cpu_s\":%.3f}\n",
           conc, ok, failed, (long)j.unclosed, el, ok / el, med * 1e3, p99 * 1e3, cpu_seconds());
    free(j.setup);
}

/* Small-message latency: `n` echo round trips of `size` bytes on one connection. */
/* Opens up to `n` connections and checks each with a 1-byte echo; the open ones go into fds.  Returns their count. */
static int open_checked(const struct target *t, int n, int *fds)
{
    int open_n = 0;
    for (int i = 0; i < n && !stopping; i++) {
        int fd = open_conn(t);
        char b = 'i';
        if (fd >= 0 && write_all(fd, &b, 1) == 0 && read_all(fd, &b, 1) == 0) fds[open_n++] = fd;
        else if (fd >= 0) close(fd);
    }
    return open_n;
}

/* Round trips of `size` bytes on one connection, while `idle` other connections through the proxy stay open and
 * silent: the cost of an event should not grow with the connections that wait. */
static void test_lat(const struct target *t, long n, size_t size, double secs, int idle)
{
    int *idle_fds = malloc(sizeof(int) * (size_t)(idle > 0 ? idle : 1));
    int idle_open = open_checked(t, idle, idle_fds);
    int fd = must_open(t);
    char *msg = calloc(1, size), *back = malloc(size);
    double *rtt = malloc(sizeof(double) * (size_t)n);
    long warm = n / 20, done = 0;
    double t0 = now(), deadline = t0 + secs;
    for (long i = 0; i < warm + n && now() < deadline; i++) {
        double a = now();
        if (write_all(fd, msg, size) || read_all(fd, back, size)) break;
        if (i >= warm) rtt[done++] = now() - a;
    }
    double el = now() - t0;
    double mean = 0;
    for (long i = 0; i < done; i++) mean += rtt[i] / (double)done;
    double med = quantile(rtt, (size_t)done, 0.5), p99 = quantile(rtt, (size_t)done, 0.99);
    printf("{\"test\":\"lat\",\"size\":%zu,\"idle\":%d,\"round_trips\":%ld,\"median_us\":%.1f,\"p99_us\":%.1f,"
           "\"mean_us\":%.1f,\"max_us\":%.1f,\"secs\":%.3f,\"cpu_s\":%.3f}\n",
           size, idle_open, done, med * 1e6, p99 * 1e6, mean * 1e6, done ? rtt[done - 1] * 1e6 : NAN, el,
           cpu_seconds());
    close(fd);
    for (int i = 0; i < idle_open; i++) close(idle_fds[i]);
    free(msg), free(back), free(rtt), free(idle_fds);
}

/* Holds `n` open connections (each checked with a 1-byte echo) for `hold` seconds. */
static void test_idle(const struct target *t, int n, double hold)
{
    int *fds = malloc(sizeof(int) * (size_t)n), alive = 0;
    double t0 = now();
    int open_n = open_checked(t, n, fds);
    double opened = now() - t0;
    printf("{\"phase\":\"holding\",\"open\":%d}\n", open_n);
    fflush(stdout);
    struct timespec ts = {.tv_sec = (time_t)hold, .tv_nsec = (long)((hold - (time_t)hold) * 1e9)};
    nanosleep(&ts, NULL);
    for (int i = 0; i < open_n; i++) { /* still relaying after the hold? */
        char b = 'j';
        if (write_all(fds[i], &b, 1) == 0 && read_all(fds[i], &b, 1) == 0) alive++;
    }
    for (int i = 0; i < open_n; i++) close(fds[i]);
    printf("{\"test\":\"idle\",\"wanted\":%d,\"open\":%d,\"alive_after_hold\":%d,\"open_secs\":%.3f,\"cpu_s\":%.3f}\n",
           n, open_n, alive, opened, cpu_seconds());
    free(fds);
}

/* Fast sender: pushes up to `bytes` for `secs` at a server that reads slowly.
 * `sent` counts what the proxy (or the kernel buffers in front of it) accepted. */
static void test_push(const struct target *t, uint64_t bytes, double secs)
{
    int fd = must_open(t);
    uint64_t sent = 0;
    double t0 = now(), deadline = t0 + secs;
    while (sent < bytes && now() < deadline) {
        size_t want = bytes - sent < CHUNK ? (size_t)(bytes - sent) : CHUNK;
        ssize_t k = send(fd, chunk, want, MSG_DONTWAIT);
        if (k > 0) { sent += (uint64_t)k; continue; }
        if (k < 0 && errno != EAGAIN && errno != EINTR) break;
        struct pollfd p = {.fd = fd, .events = POLLOUT};
        poll(&p, 1, (int)((deadline - now()) * 1e3) + 1);
    }
    printf("{\"test\":\"push\",\"sent\":%llu,\"secs\":%.3f,\"cpu_s\":%.3f}\n", (unsigned long long)sent, now() - t0,
           cpu_seconds());
    close(fd);
}

/* Reads at most `rate` bytes per second for `secs`, in 20 ticks per second. */
static uint64_t read_slowly(int fd, uint64_t rate, double secs)
{
    uint64_t got = 0;
    double t0 = now();
    for (int tick = 1; tick <= (int)(secs * 20) && !stopping; tick++) {
        uint64_t budget = rate / 20;
        while (budget) {
            ssize_t k = recv(fd, chunk, budget < CHUNK ? budget : CHUNK, MSG_DONTWAIT);
            if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR)) return got;
            if (k < 0) break;
            got += (uint64_t)k;
            budget -= (uint64_t)k;
        }
        double wake = t0 + tick / 20.0 - now();
        if (wake > 0) usleep((useconds_t)(wake * 1e6));
    }
    return got;
}

/* Slow reader: asks the server for up to `bytes` and reads them slowly. */
static void test_slowread(const struct target *t, uint64_t bytes, uint64_t rate, double secs)
{
    int fd = must_open(t);
    uint8_t hdr[8];
    put64(hdr, bytes);
    uint64_t got = write_all(fd, hdr, 8) == 0 ? read_slowly(fd, rate, secs) : 0;
    printf("{\"test\":\"slowread\",\"read\":%llu,\"cpu_s\":%.3f}\n", (unsigned long long)got, cpu_seconds());
    close(fd);
}

/* FLAP frames client -> sink on the destination (port 5190). */
static void test_flapup(const struct target *t, uint64_t frames, unsigned size, double secs, unsigned per_write)
{
    int fd = must_open(t);
    uint16_t seq = 0;
    double t0 = now();
    uint64_t sent = flap_send_frames(fd, frames, size, per_write, t0 + secs, &seq);
    uint8_t ack[FLAP_HDR + 16];
    int acked = read_all(fd, ack, sizeof ack) == 0 && ack[0] == 0x2A && ack[1] == CH_CONTROL;
    double el = now() - t0;
    uint64_t got = acked ? get64(ack + 6) : 0, bad = acked ? get64(ack + 14) : 0;
    printf("{\"test\":\"flapup\",\"size\":%u,\"per_write\":%u,\"sent\":%llu,\"received\":%llu,\"bad\":%llu,\"acked\":%d,"
           "\"secs\":%.6f,\"frames_per_s\":%.0f,\"MBps\":%.1f,\"cpu_s\":%.3f}\n",
           size, per_write, (unsigned long long)sent, (unsigned long long)got, (unsigned long long)bad, acked, el, got / el,
           got * size / el / 1e6, cpu_seconds());
    close(fd);
}

/* FLAP frames from the source on the destination (port 5190) -> client. */
static void test_flapdown(const struct target *t, uint64_t frames, unsigned size, double secs)
{
    int fd = must_open(t);
    double t0 = now();
    struct flap_count c = {0};
    if (flap_send_control(fd, 1, frames, size) == 0) flap_receive(fd, t0 + secs, &c);
    double el = now() - t0;
    int good = c.ended && !c.desync && c.announced == c.frames;
    printf("{\"test\":\"flapdown\",\"size\":%u,\"received\":%llu,\"bad\":%llu,\"complete\":%d,"
           "\"secs\":%.6f,\"frames_per_s\":%.0f,\"MBps\":%.1f,\"cpu_s\":%.3f}\n",
           size, (unsigned long long)c.frames, (unsigned long long)(c.bad_seq + !good), good, el, c.frames / el,
           c.bytes / el / 1e6, cpu_seconds());
    close(fd);
}

/* ---------- profile capture through the proxy ---------- */

/* The request's own text encoding, as the messenger client writes it (TLV 1, 31 bytes). */
static const char CLIENT_ENCODING[] = "text/aolrtf; charset=\"us-ascii\"";
/* What the client sends behind its profile (a capability list, TLV 5): a capture keeps it, a re-send does not. */
static const uint8_t CAPTURE_TAIL[] = {0x00, 0x05, 0x00, 0x10, 'K', 'e', 's', 't', 'r', 'e', 'l', 'i',
                                       't', 'e', '-', 'c', 'a', 'p', 's', '!'};
static const char PROFILE_TOKEN[] = "%sos"; /* replaced by the operating system's name */

static void put16(uint8_t *p, size_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

static size_t get16(const uint8_t *p) { return (size_t)p[0] << 8 | p[1]; }

/* Writes a channel-2 frame with SNAC family/subtype (fam, sub): TLV 1 (the client's encoding), TLV 2 (profile),
 * then the tail.  Returns its size. */
static size_t capture_frame(uint8_t *f, uint16_t seq, uint8_t fam, uint8_t sub, const char *profile, size_t plen)
{
    size_t enc = sizeof CLIENT_ENCODING - 1, pos = FLAP_HDR;
    uint8_t snac[10] = {0, fam, 0, sub};
    memcpy(f + pos, snac, sizeof snac), pos += sizeof snac;
    put16(f + pos, 1), put16(f + pos + 2, enc), memcpy(f + pos + 4, CLIENT_ENCODING, enc), pos += 4 + enc;
    put16(f + pos, 2), put16(f + pos + 2, plen), memcpy(f + pos + 4, profile, plen), pos += 4 + plen;
    memcpy(f + pos, CAPTURE_TAIL, sizeof CAPTURE_TAIL), pos += sizeof CAPTURE_TAIL;
    flap_header(f, CH_DATA, seq, (uint16_t)(pos - FLAP_HDR));
    return pos;
}

/* Whether frame f (n bytes) is a set-user-info request that the proxy built: SNAC 2/4, a TLV 1 other than the
 * client's, then TLV 2 without the token, then the captured tail. */
static int is_rewritten(const uint8_t *f, size_t n)
{
    if (n < FLAP_HDR + 14 || f[1] != CH_DATA || get16(f + 6) != 2 || get16(f + 8) != 4 || get16(f + 16) != 1) return 0;
    size_t enc = get16(f + 18), at = FLAP_HDR + 14 + enc;
    if (n - FLAP_HDR - 14 < enc || n - at < 4 || get16(f + at) != 2) return 0;
    size_t plen = get16(f + at + 2), end = at + 4 + plen;
    if (n - at - 4 < plen || n - end != sizeof CAPTURE_TAIL || memcmp(f + end, CAPTURE_TAIL, sizeof CAPTURE_TAIL)) return 0;
    if (enc == sizeof CLIENT_ENCODING - 1 && !memcmp(f + 20, CLIENT_ENCODING, enc)) return 0; /* the client's own */
    return !memmem(f + at + 4, plen, PROFILE_TOKEN, sizeof PROFILE_TOKEN - 1);
}

/* Reads one whole frame into f (room for cap bytes).  Returns its size, 0 on a broken stream. */
static size_t read_frame(int fd, uint8_t *f, size_t cap)
{
    if (read_all(fd, f, FLAP_HDR) || f[0] != 0x2A) return 0;
    size_t len = get16(f + 4);
    if (len > cap - FLAP_HDR || read_all(fd, f + FLAP_HDR, len)) return 0;
    return FLAP_HDR + len;
}

/* Sends `n` set-user-info requests with a `plen`-byte profile through the proxy to a server on DEST that this
 * process runs itself, each followed by an ordinary frame of the same size (SNAC 1/2, passed on as it is), and
 * times each from its write until the last byte of its forwarded frame has arrived. */
static void test_capture(const struct target *t, long n, size_t plen, double secs)
{
    static uint8_t out[FLAP_HDR + 65535], in[FLAP_HDR + 65535];
    if (plen < sizeof PROFILE_TOKEN || plen > 8000) fail("profile size must be 5..8000");
    char *profile = malloc(plen);
    static const char words[] = "<HTML><BODY>Now on %sos. The quick brown fox jumps over the lazy dog. ";
    for (size_t i = 0; i < plen; i++) profile[i] = words[i % (sizeof words - 1)];
    if (!memmem(profile, plen, PROFILE_TOKEN, sizeof PROFILE_TOKEN - 1)) memcpy(profile, PROFILE_TOKEN, sizeof PROFILE_TOKEN - 1);

    int lfd = listen_on(&t->dest, "the capture destination");
    int fd = must_open(t), srv = accept(lfd, NULL, NULL);
    if (srv < 0) fail("the proxy did not connect to the capture destination");
    tune(srv);
    double *rtt[2] = {malloc(sizeof(double) * (size_t)n), malloc(sizeof(double) * (size_t)n)};
    long warm = n / 20, done = 0, rewritten = 0, renumbered = 0, bad = 0, extra = 0;
    uint16_t client_seq = 0x4F20, prev = 0; /* the client's own numbers; the last number that arrived */
    int first = 1;
    double t0 = now(), deadline = t0 + secs;
    int broken = 0;
    for (long i = 0; i < warm + n && !broken && now() < deadline; i++) {
        for (int k = 0; k < 2 && !broken; k++) {
            client_seq = next_seq(client_seq);
            size_t size = k == 0 ? capture_frame(out, client_seq, 2, 4, profile, plen)
                                 : capture_frame(out, client_seq, 1, 2, profile, plen);
            double a = now();
            if (write_all(fd, out, size)) { broken = 1; break; }
            for (;;) { /* skip the frames the proxy adds on its own: profile re-sends carry no tail */
                size_t got = read_frame(srv, in, sizeof in);
                if (!got) { broken = 1; break; }
                uint16_t seq = (uint16_t)get16(in + 2);
                int follows = first || seq_follows(prev, seq); /* renumbered: the proxy's own numbers, by one */
                first = 0;
                prev = seq;
                int same = got == size && in[1] == out[1] && !memcmp(in + 4, out + 4, size - 4);
                int tail = got >= FLAP_HDR + 10 + sizeof CAPTURE_TAIL &&
                           !memcmp(in + got - sizeof CAPTURE_TAIL, CAPTURE_TAIL, sizeof CAPTURE_TAIL);
                if (!same && !tail && got >= FLAP_HDR + 4 && get16(in + 6) == 2 && get16(in + 8) == 4) {
                    extra++;
                    continue;
                }
                if (k == 0 && is_rewritten(in, got)) rewritten += i >= warm;
                else if (!same) bad++;
                renumbered += seq != client_seq && follows && i >= warm;
                break;
            }
            if (!broken && i >= warm) rtt[k][done] = now() - a;
        }
        if (!broken && i >= warm) done++;
    }
    double el = now() - t0;
    double med = quantile(rtt[0], (size_t)done, 0.5), p99 = quantile(rtt[0], (size_t)done, 0.99);
    double pmed = quantile(rtt[1], (size_t)done, 0.5), pp99 = quantile(rtt[1], (size_t)done, 0.99);
    printf("{\"test\":\"capture\",\"profile_bytes\":%zu,\"requests\":%ld,\"rewritten\":%ld,\"renumbered\":%ld,"
           "\"bad\":%ld,\"extra\":%ld,\"complete\":%d,\"median_us\":%.1f,\"p99_us\":%.1f,\"plain_median_us\":%.1f,"
           "\"plain_p99_us\":%.1f,\"secs\":%.3f,\"cpu_s\":%.3f}\n",
           plen, done, rewritten, renumbered, bad, extra, !broken && done == n, med * 1e6, p99 * 1e6, pmed * 1e6,
           pp99 * 1e6, el, cpu_seconds());
    close(fd), close(srv), close(lfd);
    free(profile), free(rtt[0]), free(rtt[1]);
}

static int client_main(int argc, char **argv)
{
    if (argc < 4) fail("usage: client TEST KIND PROXY_ADDR DEST_ADDR [ARGS]");
    const char *test = argv[0], *k = argv[1];
    struct target t = {.proxy = parse_addr(argv[2]), .dest = parse_addr(argv[3])};
    t.kind = !strcmp(k, "none") ? K_NONE : !strcmp(k, "plain") ? K_PLAIN : !strcmp(k, "socks4") ? K_SOCKS4
           : !strcmp(k, "socks5") ? K_SOCKS5 : (fail("KIND is none, plain, socks4 or socks5"), K_NONE);
    char **a = argv + 4;
    int na = argc - 4;
#define ARG(i, dflt) (na > (i) ? strtod(a[i], NULL) : (dflt))
    double limit = 0, opening = 0;
    if (!strcmp(test, "up") || !strcmp(test, "down")) limit = ARG(1, 60);
    else if (!strcmp(test, "rate")) limit = ARG(2, 5);
    else if (!strcmp(test, "lat")) limit = ARG(2, 20), opening = ARG(3, 0) / 100; /* idle ones take time to open */
    else if (!strcmp(test, "idle")) limit = ARG(1, 3) + 60;
    else if (!strcmp(test, "push")) limit = ARG(1, 5);
    else if (!strcmp(test, "slowread")) limit = ARG(2, 5);
    else if (!strcmp(test, "flapup") || !strcmp(test, "flapdown")) limit = ARG(2, 20);
    else if (!strcmp(test, "capture")) limit = ARG(2, 20);
    else fail("TEST is up, down, rate, lat, idle, push, slowread, flapup, flapdown or capture");
    alarm((unsigned)(limit + opening) + 2 * IO_TIMEOUT_S + 10); /* hard stop, whatever happens */
    if (!strncmp(test, "flap", 4) && (ARG(1, 20) < FLAP_HDR || ARG(1, 20) > 32 * 1024)) fail("frame size must be 6..32768");

    if (!strcmp(test, "up")) test_up(&t, (uint64_t)ARG(0, 1 << 30), limit);
    else if (!strcmp(test, "down")) test_down(&t, (uint64_t)ARG(0, 1 << 30), limit);
    else if (!strcmp(test, "rate")) test_rate(&t, (long)ARG(0, 5000), (int)ARG(1, 1), limit);
    else if (!strcmp(test, "lat")) test_lat(&t, (long)ARG(0, 20000), (size_t)ARG(1, 100), limit, (int)ARG(3, 0));
    else if (!strcmp(test, "idle")) test_idle(&t, (int)ARG(0, 1000), ARG(1, 3));
    else if (!strcmp(test, "push")) test_push(&t, (uint64_t)ARG(0, 1 << 30), limit);
    else if (!strcmp(test, "slowread")) test_slowread(&t, (uint64_t)ARG(0, 1 << 30), (uint64_t)ARG(1, 1 << 20), limit);
    else if (!strcmp(test, "flapup")) test_flapup(&t, (uint64_t)ARG(0, 1e7), (unsigned)ARG(1, 20), limit, (unsigned)ARG(3, 0));
    else if (!strcmp(test, "flapdown")) test_flapdown(&t, (uint64_t)ARG(0, 1e7), (unsigned)ARG(1, 20), limit);
    else test_capture(&t, (long)ARG(0, 5000), (size_t)ARG(1, 400), limit);
#undef ARG
    return 0;
}

/* ---------- server side ---------- */

/* echo: one epoll loop for many connections (setup rate, latency, idle connections).
 * Clients send one message and wait for it, so a reply always fits the socket
 * buffer; a short write is finished with a bounded wait. */
static void serve_echo(int lfd)
{
    int ep = epoll_create1(0);
    struct epoll_event ev = {.events = EPOLLIN, .data.fd = lfd}, evs[256];
    epoll_ctl(ep, EPOLL_CTL_ADD, lfd, &ev);
    static char buf[64 * 1024];
    while (!stopping) {
        int n = epoll_wait(ep, evs, 256, 200);
        for (int i = 0; i < n; i++) {
            int fd = evs[i].data.fd;
            if (fd == lfd) {
                int c;
                while ((c = accept4(lfd, NULL, NULL, SOCK_NONBLOCK)) >= 0) {
                    tune(c);
                    ev.data.fd = c;
                    epoll_ctl(ep, EPOLL_CTL_ADD, c, &ev);
                }
                continue;
            }
            ssize_t k = read(fd, buf, sizeof buf);
            if (k < 0 && errno == EAGAIN) continue;
            size_t off = 0;
            while (k > 0 && off < (size_t)k) {
                ssize_t w = write(fd, buf + off, (size_t)k - off);
                if (w > 0) off += (size_t)w;
                else if (w < 0 && errno == EAGAIN) {
                    struct pollfd p = {.fd = fd, .events = POLLOUT};
                    if (poll(&p, 1, 1000) <= 0) break;
                } else break;
            }
            /* A message that starts with 'Q' is answered and then closed (see rate_job). */
            if (k <= 0 || off < (size_t)k || buf[0] == 'Q') close(fd); /* closing also leaves the epoll set */
        }
    }
}

/* The other modes serve one connection at a time with blocking I/O. */
static void serve_one(const char *mode, int fd, char **args, int nargs)
{
    uint8_t hdr[8];
    if (!strcmp(mode, "sink")) { /* 8-byte length, that many bytes, reply the count */
        uint64_t want = read_all(fd, hdr, 8) ? 0 : get64(hdr), got = 0;
        while (got < want) {
            ssize_t k = read(fd, chunk, want - got < CHUNK ? want - got : CHUNK);
            if (k <= 0) break;
            got += (uint64_t)k;
        }
        put64(hdr, got);
        write_all(fd, hdr, 8);
        printf("{\"mode\":\"sink\",\"read\":%llu}\n", (unsigned long long)got);
    } else if (!strcmp(mode, "source")) { /* 8-byte length, then send that many bytes */
        uint64_t want = read_all(fd, hdr, 8) ? 0 : get64(hdr), sent = 0;
        while (sent < want && !stopping) {
            size_t n = want - sent < CHUNK ? (size_t)(want - sent) : CHUNK;
            if (write_all(fd, chunk, n)) break;
            sent += n;
        }
        printf("{\"mode\":\"source\",\"sent\":%llu}\n", (unsigned long long)sent);
    } else if (!strcmp(mode, "slowsink")) { /* slowsink RATE SECS */
        uint64_t rate = nargs > 0 ? strtoull(args[0], NULL, 10) : 1 << 20;
        double secs = nargs > 1 ? strtod(args[1], NULL) : 5;
        printf("{\"mode\":\"slowsink\",\"read\":%llu}\n", (unsigned long long)read_slowly(fd, rate, secs));
    } else if (!strcmp(mode, "flapsink")) { /* count frames until the closing control frame */
        struct flap_count c = {0};
        flap_receive(fd, now() + 120, &c);
        uint64_t bad = c.bad_seq + c.desync + !c.ended + (c.announced != c.frames);
        flap_send_control(fd, 1, c.frames, bad);
        printf("{\"mode\":\"flapsink\",\"frames\":%llu,\"bad\":%llu}\n", (unsigned long long)c.frames,
               (unsigned long long)bad);
    } else if (!strcmp(mode, "flapsource")) { /* control frame (count, size) in, frames out */
        uint8_t f[FLAP_HDR + 16];
        if (read_all(fd, f, sizeof f) == 0 && f[0] == 0x2A && f[1] == CH_CONTROL) {
            uint64_t frames = get64(f + 6), size = get64(f + 14);
            if (size < FLAP_HDR || size > 32 * 1024) size = 20;
            uint16_t seq = 0;
            uint64_t sent = flap_send_frames(fd, frames, (unsigned)size, 0, now() + 120, &seq);
            printf("{\"mode\":\"flapsource\",\"frames\":%llu}\n", (unsigned long long)sent);
        }
    } else {
        fail("MODE is echo, sink, source, slowsink, flapsink or flapsource");
    }
    fflush(stdout);
}

static void on_term(int sig)
{
    (void)sig;
    stopping = 1;
}

static int server_main(int argc, char **argv)
{
    if (argc < 2) fail("usage: server MODE LISTEN_ADDR [ARGS]");
    const char *mode = argv[0];
    struct sockaddr_in a = parse_addr(argv[1]);
    alarm(SERVER_LIFETIME_S);
    int lfd = listen_on(&a, argv[1]);
    printf("{\"listening\":\"%s\"}\n", argv[1]);
    fflush(stdout);
    if (!strcmp(mode, "echo")) {
        fcntl(lfd, F_SETFL, O_NONBLOCK);
        serve_echo(lfd);
        return 0;
    }
    while (!stopping) {
        int fd = accept(lfd, NULL, NULL);
        if (fd < 0) {
            if (errno != EINTR) usleep(1000);
            continue;
        }
        tune(fd);
        serve_one(mode, fd, argv + 2, argc - 2);
        close(fd);
    }
    return 0;
}

int main(int argc, char **argv)
{
    signal(SIGPIPE, SIG_IGN);
    struct sigaction sa = {.sa_handler = on_term}; /* no SA_RESTART: blocked calls return EINTR */
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    memset(chunk, 'b', sizeof chunk);
    struct rlimit r;
    getrlimit(RLIMIT_NOFILE, &r); /* idle connections need many descriptors */
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
    if (argc > 1 && !strcmp(argv[1], "client")) return client_main(argc - 2, argv + 2);
    if (argc > 1 && !strcmp(argv[1], "server")) return server_main(argc - 2, argv + 2);
    fprintf(stderr, "usage: sockbench client TEST KIND PROXY DEST [ARGS] | sockbench server MODE ADDR [ARGS]\n");
    return 2;
}
