/* A stand-in for the ALSA sequencer device, loaded into a host with LD_PRELOAD where the
 * machine has no /dev/snd/seq (containers, CI machines). Opening the device gives an
 * eventfd; the sequencer ioctls are answered from a small table of clients, ports,
 * subscriptions and queues kept in this process; written events are swallowed and nothing
 * is ever read. Enough for a host to start its MIDI engine, create and connect its ports
 * and run its queue. VELGATE_SEQ_TRACE=1 prints every request on standard error. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <sound/asequencer.h>

#define DEVICE "/dev/snd/seq"
#define MAX_CLIENTS 16
#define MAX_PORTS 64
#define MAX_SUBS 256
#define MAX_QUEUES 8
#define FIRST_USER_CLIENT 128

/* A slot in a client's port table. The port's number is info.addr.port, which need not equal the
   slot's index, because a client may ask for a number of its own. */
struct port {
  int used;
  struct snd_seq_port_info info;
};

/* One opener of the device, found by its descriptor for the calls it makes itself and by
   info.client when another client names it. Clearing used frees the slot but leaves the old
   contents in place. */
struct client {
  int used;
  int fd; /* -1 for the system client */
  struct snd_seq_client_info info;
  struct port ports[MAX_PORTS];
};

/* A sequencer queue. Unlike clients and ports, its index in the table is its id, so lookup is a
   plain range check. */
struct queue {
  int used;
  struct snd_seq_queue_info info;
  struct snd_seq_queue_tempo tempo;
  struct snd_seq_queue_timer timer;
  int running;
};

/* Guards the tables below. The lookup and table helpers and answer() expect the caller to hold it
   and must not take it themselves, because it is not recursive and would deadlock. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct client clients[MAX_CLIENTS];
static struct snd_seq_port_subscribe subs[MAX_SUBS];
/* Entries 0 to sub_count - 1 of subs are in use, without gaps; both ways of removing one keep it
   so. */
static int sub_count;
static struct queue queues[MAX_QUEUES];
/* Goes up with each successful open and is not lowered on close, so a later client does not
   inherit the id of a closed one. */
static int next_client_id = FIRST_USER_CLIENT;

static int tracing(void) {
  static int trace = -1;
  /* -1 means the environment has not been looked at yet. Only the presence of the variable counts,
     so any value turns tracing on. */
  if (trace < 0) trace = getenv("VELGATE_SEQ_TRACE") != NULL;
  return trace;
}

/* The prefix is joined to the format at compile time, so the first argument has to be a string
   literal. */
#define TRACE(...) \
  do { \
    if (tracing()) fprintf(stderr, "seq-standin: " __VA_ARGS__); \
  } while (0)

/* Finds the definition that comes after this library in the search order, normally libc's. Calling
   the function by its own name would land in the wrapper here and recurse. Without a real function
   there is nothing to forward to, so the process stops. */
static void *next_symbol(const char *name) {
  void *f = dlsym(RTLD_NEXT, name);
  if (f == NULL) {
    fprintf(stderr, "seq-standin: no %s after us\n", name);
    abort();
  }
  return f;
}

static struct client *client_by_fd(int fd) {
  /* The system client is stored with fd -1. Without this test a call such as close(-1) would match
     it and remove it from the table. */
  if (fd < 0) return NULL;
  for (int i = 0; i < MAX_CLIENTS; ++i) {
    if (clients[i].used && clients[i].fd == fd) return &clients[i];
  }
  return NULL;
}

static struct client *client_by_id(int id) {
  for (int i = 0; i < MAX_CLIENTS; ++i) {
    if (clients[i].used && clients[i].info.client == id) return &clients[i];
  }
  return NULL;
}

static struct port *port_at(int client, int port) {
  struct client *c = client_by_id(client);
  if (c == NULL) return NULL;
  for (int i = 0; i < MAX_PORTS; ++i) {
    if (c->ports[i].used && c->ports[i].info.addr.port == port) return &c->ports[i];
  }
  return NULL;
}

/* used is 0 or 1, so the sum is the number of ports. */
static int port_count(const struct client *c) {
  int n = 0;
  for (int i = 0; i < MAX_PORTS; ++i) n += c->ports[i].used;
  return n;
}

/* Stores a copy of the caller's description under the given number, which the caller must already
   have checked to be free. The address is overwritten with the owner's own, and the kernel pointer
   is cleared rather than kept. NULL means all 64 slots are taken. */
static struct port *add_port(struct client *c, const struct snd_seq_port_info *info, int number) {
  for (int i = 0; i < MAX_PORTS; ++i) {
    if (!c->ports[i].used) {
      c->ports[i].used = 1;
      c->ports[i].info = *info;
      c->ports[i].info.addr.client = (unsigned char)c->info.client;
      c->ports[i].info.addr.port = (unsigned char)number;
      c->ports[i].info.kernel = NULL;
      return &c->ports[i];
    }
  }
  return NULL;
}

static struct client *add_client(int fd, int id, const char *name, int type) {
  for (int i = 0; i < MAX_CLIENTS; ++i) {
    if (!clients[i].used) {
      /* A reused slot still holds the closed client's ports with their used flags set; wiping it
         keeps them from appearing under the new client. */
      memset(&clients[i], 0, sizeof clients[i]);
      clients[i].used = 1;
      clients[i].fd = fd;
      clients[i].info.client = id;
      clients[i].info.type = type;
      /* Only user clients belong to a process; the system client reports -1. */
      clients[i].info.pid = type == USER_CLIENT ? getpid() : -1;
      clients[i].info.card = -1;
      snprintf(clients[i].info.name, sizeof clients[i].info.name, "%s", name);
      return &clients[i];
    }
  }
  return NULL;
}

/* The kernel's own client 0 with its timer and announce ports, made on first open. */
static void ensure_system_client(void) {
  /* Later opens find client 0 already there and leave it alone, so its two ports are added once. */
  if (client_by_id(SNDRV_SEQ_CLIENT_SYSTEM) != NULL) return;
  struct client *system = add_client(-1, SNDRV_SEQ_CLIENT_SYSTEM, "System", KERNEL_CLIENT);
  struct snd_seq_port_info p;
  memset(&p, 0, sizeof p);
  p.capability = SNDRV_SEQ_PORT_CAP_READ | SNDRV_SEQ_PORT_CAP_WRITE | SNDRV_SEQ_PORT_CAP_SUBS_READ;
  snprintf(p.name, sizeof p.name, "Timer");
  add_port(system, &p, SNDRV_SEQ_PORT_SYSTEM_TIMER);
  p.capability = SNDRV_SEQ_PORT_CAP_READ | SNDRV_SEQ_PORT_CAP_SUBS_READ;
  snprintf(p.name, sizeof p.name, "Announce");
  add_port(system, &p, SNDRV_SEQ_PORT_SYSTEM_ANNOUNCE);
}

static void fill_client_info(struct client *c, struct snd_seq_client_info *out) {
  *out = c->info;
  /* The count is worked out for each query, so creating or deleting a port has no stored figure to
     keep in step. */
  out->num_ports = port_count(c);
}

static int same_addr(struct snd_seq_addr a, struct snd_seq_addr b) {
  return a.client == b.client && a.port == b.port;
}

/* A subscription is identified by its two ends alone. The queue and flags are not compared, so a
   second one between the same ports counts as a duplicate. */
static int find_sub(const struct snd_seq_port_subscribe *s) {
  for (int i = 0; i < sub_count; ++i) {
    if (same_addr(subs[i].sender, s->sender) && same_addr(subs[i].dest, s->dest)) return i;
  }
  return -1;
}

/* Removes the subscriptions that have the port, or the whole client, at either end. The rest are
   moved down in place and keep their order: if the second of three is dropped, the third moves to
   index 1 and sub_count becomes 2. */
static void drop_subs_of(int client, int port /* -1: every port */) {
  int kept = 0;
  for (int i = 0; i < sub_count; ++i) {
    const int touches = (subs[i].sender.client == client && (port < 0 || subs[i].sender.port == port)) ||
                        (subs[i].dest.client == client && (port < 0 || subs[i].dest.port == port));
    if (!touches) subs[kept++] = subs[i];
  }
  sub_count = kept;
}

static struct queue *queue_by_id(int id) {
  /* The range test comes first because the id is supplied by the host and is used directly as an
     index. */
  if (id < 0 || id >= MAX_QUEUES || !queues[id].used) return NULL;
  return &queues[id];
}

/* Answers one request of client c; returns 0 or a negative errno. */
static int answer(struct client *c, unsigned long request, void *arg) {
  /* Sequencer requests carry the type letter 'S'. After this test only the request number is
     compared, so the size and direction bits of the code play no part. */
  if (_IOC_TYPE(request) != 'S') return -ENOTTY;
  switch (_IOC_NR(request)) {
    case _IOC_NR(SNDRV_SEQ_IOCTL_PVERSION):
      *(int *)arg = SNDRV_SEQ_VERSION;
      return 0;
    case _IOC_NR(SNDRV_SEQ_IOCTL_CLIENT_ID):
      *(int *)arg = c->info.client;
      return 0;
    case _IOC_NR(SNDRV_SEQ_IOCTL_USER_PVERSION):
      return 0;
    case _IOC_NR(SNDRV_SEQ_IOCTL_SYSTEM_INFO): {
      struct snd_seq_system_info *info = arg;
      memset(info, 0, sizeof *info);
      info->queues = MAX_QUEUES;
      info->clients = 192;
      info->ports = MAX_PORTS;
      info->channels = 256;
      /* The system client is counted too, so the figure is at least 1 after the first open. */
      for (int i = 0; i < MAX_CLIENTS; ++i) info->cur_clients += clients[i].used;
      for (int i = 0; i < MAX_QUEUES; ++i) info->cur_queues += queues[i].used;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_RUNNING_MODE): {
      struct snd_seq_running_info *info = arg;
      /* Accepts only a caller that reports little-endian and the same size of long as this
         library, which is 8 in a 64-bit process. */
      return info->big_endian == 0 && info->cpu_mode == sizeof(long) ? 0 : -EINVAL;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_GET_CLIENT_INFO): {
      struct snd_seq_client_info *info = arg;
      struct client *found = client_by_id(info->client);
      if (found == NULL) return -ENOENT;
      fill_client_info(found, info);
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_SET_CLIENT_INFO): {
      const struct snd_seq_client_info *info = arg;
      /* A client may change only itself. Just the name and the event filters are taken over; the
         id, type and pid stay as add_client set them. */
      if (info->client != c->info.client) return -EPERM;
      memcpy(c->info.name, info->name, sizeof c->info.name);
      c->info.name[sizeof c->info.name - 1] = '\0';
      c->info.filter = info->filter;
      memcpy(c->info.event_filter, info->event_filter, sizeof c->info.event_filter);
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_QUERY_NEXT_CLIENT): {
      struct snd_seq_client_info *info = arg;
      struct client *best = NULL;
      for (int i = 0; i < MAX_CLIENTS; ++i) {
        /* Picks the lowest id above the one passed in, whatever the slot order. Starting from -1,
           a host gets 0, then 128 and so on, until -ENOENT ends its loop. */
        if (clients[i].used && clients[i].info.client > info->client &&
            (best == NULL || clients[i].info.client < best->info.client)) {
          best = &clients[i];
        }
      }
      if (best == NULL) return -ENOENT;
      fill_client_info(best, info);
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_CREATE_PORT): {
      struct snd_seq_port_info *info = arg;
      if (info->addr.client != c->info.client) return -EPERM;
      int number = 0;
      /* A client either names the port number it wants, and gets -EBUSY if it is taken, or
         receives the lowest free one. With 0 and 2 in use it gets 1. */
      if (info->flags & SNDRV_SEQ_PORT_FLG_GIVEN_PORT) {
        number = info->addr.port;
        if (port_at(c->info.client, number) != NULL) return -EBUSY;
      } else {
        while (number < 255 && port_at(c->info.client, number) != NULL) ++number;
      }
      struct port *p = add_port(c, info, number);
      if (p == NULL) return -ENOMEM;
      *info = p->info;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_DELETE_PORT): {
      const struct snd_seq_port_info *info = arg;
      if (info->addr.client != c->info.client) return -EPERM;
      struct port *p = port_at(info->addr.client, info->addr.port);
      if (p == NULL) return -ENOENT;
      p->used = 0;
      /* Subscriptions refer to ports by address, so any left behind would attach to the next port
         created under the same number. */
      drop_subs_of(info->addr.client, info->addr.port);
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_GET_PORT_INFO): {
      struct snd_seq_port_info *info = arg;
      struct port *p = port_at(info->addr.client, info->addr.port);
      if (p == NULL) return -ENOENT;
      *info = p->info;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_SET_PORT_INFO): {
      const struct snd_seq_port_info *info = arg;
      if (info->addr.client != c->info.client) return -EPERM;
      struct port *p = port_at(info->addr.client, info->addr.port);
      if (p == NULL) return -ENOENT;
      /* The address is put back after the copy, so a client can change a port's description but
         cannot move it to another number. */
      const struct snd_seq_addr addr = p->info.addr;
      p->info = *info;
      p->info.addr = addr;
      p->info.kernel = NULL;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_QUERY_NEXT_PORT): {
      struct snd_seq_port_info *info = arg;
      struct client *owner = client_by_id(info->addr.client);
      if (owner == NULL) return -ENOENT;
      struct port *best = NULL;
      /* The port field names the last one seen; the first query passes -1 as 255. */
      const int after = info->addr.port == 255 ? -1 : info->addr.port;
      for (int i = 0; i < MAX_PORTS; ++i) {
        struct port *p = &owner->ports[i];
        /* Ports come out in order of number, not of slot: with 5 in slot 0 and 2 in slot 1, the
           first query returns 2 and the next one 5. */
        if (p->used && p->info.addr.port > after && (best == NULL || p->info.addr.port < best->info.addr.port)) {
          best = p;
        }
      }
      if (best == NULL) return -ENOENT;
      *info = best->info;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_SUBSCRIBE_PORT): {
      const struct snd_seq_port_subscribe *s = arg;
      struct port *from = port_at(s->sender.client, s->sender.port);
      struct port *to = port_at(s->dest.client, s->dest.port);
      /* Every check comes before the first change, so a refused request leaves the table and both
         use counts as they were. */
      if (from == NULL || to == NULL) return -ENXIO;
      if (find_sub(s) >= 0) return -EBUSY;
      if (sub_count == MAX_SUBS) return -ENOMEM;
      subs[sub_count++] = *s;
      /* The sender is the port being read from and the destination the one being written to, so
         each end counts the connection on its own side. */
      from->info.read_use++;
      to->info.write_use++;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_UNSUBSCRIBE_PORT): {
      const struct snd_seq_port_subscribe *s = arg;
      const int at = find_sub(s);
      if (at < 0) return -ENOENT;
      struct port *from = port_at(s->sender.client, s->sender.port);
      struct port *to = port_at(s->dest.client, s->dest.port);
      if (from != NULL && from->info.read_use > 0) from->info.read_use--;
      if (to != NULL && to->info.write_use > 0) to->info.write_use--;
      /* The last entry fills the gap, which keeps the table packed but changes its order. An index
         used with QUERY_SUBS may therefore name another subscription afterwards. */
      subs[at] = subs[--sub_count];
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_GET_SUBSCRIPTION): {
      struct snd_seq_port_subscribe *s = arg;
      const int at = find_sub(s);
      if (at < 0) return -ENOENT;
      *s = subs[at];
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_QUERY_SUBS): {
      struct snd_seq_query_subs *q = arg;
      int seen = 0, total = 0;
      struct snd_seq_port_subscribe *hit = NULL;
      for (int i = 0; i < sub_count; ++i) {
        const int match = q->type == SNDRV_SEQ_QUERY_SUBS_READ ? same_addr(subs[i].sender, q->root)
                                                               : same_addr(subs[i].dest, q->root);
        if (!match) continue;
        /* The loop goes on after the hit because num_subs needs the full count. With three
           matches, index 1 returns the second and num_subs 3; index 3 returns -ENOENT, with
           num_subs still filled in. */
        if (seen++ == q->index) hit = &subs[i];
        ++total;
      }
      q->num_subs = total;
      if (hit == NULL) return -ENOENT;
      /* root is one end of the connection, so the answer is the port at the other end. */
      q->addr = q->type == SNDRV_SEQ_QUERY_SUBS_READ ? hit->dest : hit->sender;
      q->queue = hit->queue;
      q->flags = hit->flags;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_CREATE_QUEUE): {
      struct snd_seq_queue_info *info = arg;
      for (int i = 0; i < MAX_QUEUES; ++i) {
        if (queues[i].used) continue;
        memset(&queues[i], 0, sizeof queues[i]);
        queues[i].used = 1;
        queues[i].info = *info;
        queues[i].info.queue = i;
        queues[i].info.owner = c->info.client;
        queues[i].tempo.queue = i;
        /* Until the host sets a tempo, a beat lasts 500000 microseconds, which is 120 beats per
           minute, divided into 96 ticks. Equal skew value and base below mean a speed ratio of 1. */
        queues[i].tempo.tempo = 500000;
        queues[i].tempo.ppq = 96;
        queues[i].tempo.skew_value = queues[i].tempo.skew_base = 0x10000;
        queues[i].timer.queue = i;
        queues[i].timer.type = SNDRV_SEQ_TIMER_ALSA;
        *info = queues[i].info;
        return 0;
      }
      return -ENOMEM;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_DELETE_QUEUE): {
      struct queue *q = queue_by_id(((struct snd_seq_queue_info *)arg)->queue);
      if (q == NULL) return -EINVAL;
      q->used = 0;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_GET_QUEUE_INFO):
    case _IOC_NR(SNDRV_SEQ_IOCTL_SET_QUEUE_INFO): {
      struct snd_seq_queue_info *info = arg;
      struct queue *q = queue_by_id(info->queue);
      if (q == NULL) return -EINVAL;
      /* Both requests end by returning the stored record; setting first takes over the name, lock
         and flags. The queue's id and owner cannot be changed this way. */
      if (_IOC_NR(request) == _IOC_NR(SNDRV_SEQ_IOCTL_SET_QUEUE_INFO)) {
        memcpy(q->info.name, info->name, sizeof q->info.name);
        q->info.locked = info->locked;
        q->info.flags = info->flags;
      }
      *info = q->info;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_GET_NAMED_QUEUE): {
      struct snd_seq_queue_info *info = arg;
      for (int i = 0; i < MAX_QUEUES; ++i) {
        if (queues[i].used && strncmp(queues[i].info.name, info->name, sizeof info->name) == 0) {
          *info = queues[i].info;
          return 0;
        }
      }
      return -EINVAL;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_GET_QUEUE_STATUS): {
      struct snd_seq_queue_status *status = arg;
      struct queue *q = queue_by_id(status->queue);
      if (q == NULL) return -EINVAL;
      /* The caller's struct is both question and answer, so the id has to be saved before the
         memset wipes it. Fields not set afterwards are reported as zero. */
      const int id = status->queue;
      memset(status, 0, sizeof *status);
      status->queue = id;
      status->running = q->running;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_GET_QUEUE_TEMPO): {
      struct snd_seq_queue_tempo *tempo = arg;
      struct queue *q = queue_by_id(tempo->queue);
      if (q == NULL) return -EINVAL;
      *tempo = q->tempo;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_SET_QUEUE_TEMPO): {
      const struct snd_seq_queue_tempo *tempo = arg;
      struct queue *q = queue_by_id(tempo->queue);
      if (q == NULL) return -EINVAL;
      /* The whole struct can be copied because its queue field is the id that found this slot, so
         the stored id stays right. */
      q->tempo = *tempo;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_GET_QUEUE_TIMER): {
      struct snd_seq_queue_timer *timer = arg;
      struct queue *q = queue_by_id(timer->queue);
      if (q == NULL) return -EINVAL;
      *timer = q->timer;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_SET_QUEUE_TIMER): {
      const struct snd_seq_queue_timer *timer = arg;
      struct queue *q = queue_by_id(timer->queue);
      if (q == NULL) return -EINVAL;
      q->timer = *timer;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_GET_QUEUE_CLIENT):
    case _IOC_NR(SNDRV_SEQ_IOCTL_SET_QUEUE_CLIENT): {
      struct snd_seq_queue_client *qc = arg;
      if (queue_by_id(qc->queue) == NULL) return -EINVAL;
      /* Reading always reports the queue as used by the caller. Setting checks that the queue
         exists and stores nothing. */
      if (_IOC_NR(request) == _IOC_NR(SNDRV_SEQ_IOCTL_GET_QUEUE_CLIENT)) qc->used = 1;
      return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_GET_CLIENT_POOL): {
      struct snd_seq_client_pool *pool = arg;
      const int id = pool->client;
      memset(pool, 0, sizeof *pool);
      pool->client = id;
      /* Free equals total because written events are not kept, so the pool is never partly filled. */
      pool->output_pool = pool->output_free = 500;
      pool->input_pool = pool->input_free = 1000;
      pool->output_room = 250;
      return 0;
    }
    /* Accepted without effect: the pool figures above are fixed, and there are no stored events to
       remove. */
    case _IOC_NR(SNDRV_SEQ_IOCTL_SET_CLIENT_POOL):
    case _IOC_NR(SNDRV_SEQ_IOCTL_REMOVE_EVENTS):
      return 0;
    default:
      return -ENOTTY;
  }
}

static int open_device(int flags) {
  /* An eventfd gives the host a real descriptor that it can poll and close. Its counter stays at
     0, so it does not become readable. The non-blocking and close-on-exec flags of the open are
     carried over. */
  const int fd = eventfd(0, ((flags & O_NONBLOCK) ? EFD_NONBLOCK : 0) | ((flags & O_CLOEXEC) ? EFD_CLOEXEC : 0));
  if (fd < 0) return -1;
  pthread_mutex_lock(&lock);
  ensure_system_client();
  struct client *c = add_client(fd, next_client_id, "Client", USER_CLIENT);
  /* The id is used up only when a slot was found, so a refused open leaves no gap in the
     numbering. */
  if (c != NULL) ++next_client_id;
  pthread_mutex_unlock(&lock);
  if (c == NULL) {
    int (*real_close)(int) = next_symbol("close");
    real_close(fd);
    /* Set after the close, which could otherwise overwrite it. The host sees a full client table
       as too many open files. */
    errno = EMFILE;
    return -1;
  }
  TRACE("open -> fd %d, client %d\n", fd, c->info.client);
  return fd;
}

/* The path is compared as text, so another spelling of the same device, such as a relative path,
   goes to the real open. */
static int is_device(const char *path) { return path != NULL && strcmp(path, DEVICE) == 0; }

static mode_t mode_arg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char *path, int flags, ...) {
  if (is_device(path)) return open_device(flags);
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  int (*real)(const char *, int, ...) = next_symbol("open");
  return real(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  if (is_device(path)) return open_device(flags);
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  int (*real)(const char *, int, ...) = next_symbol("open64");
  return real(path, flags, mode);
}

/* dirfd is ignored for the device because its path is absolute; for other paths it is passed on. */
int openat(int dirfd, const char *path, int flags, ...) {
  if (is_device(path)) return open_device(flags);
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  int (*real)(int, const char *, int, ...) = next_symbol("openat");
  return real(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...) {
  if (is_device(path)) return open_device(flags);
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  int (*real)(int, const char *, int, ...) = next_symbol("openat64");
  return real(dirfd, path, flags, mode);
}

/* What fortified callers reach for open with flags known only at run time. */
int __open_2(const char *path, int flags) {
  if (is_device(path)) return open_device(flags);
  int (*real)(const char *, int) = next_symbol("__open_2");
  return real(path, flags);
}

int __open64_2(const char *path, int flags) {
  if (is_device(path)) return open_device(flags);
  int (*real)(const char *, int) = next_symbol("__open64_2");
  return real(path, flags);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  pthread_mutex_lock(&lock);
  struct client *c = client_by_fd(fd);
  if (c == NULL) {
    /* The lock is released before forwarding, so a slow ioctl on some other descriptor does not
       hold up the sequencer calls of other threads. */
    pthread_mutex_unlock(&lock);
    int (*real)(int, unsigned long, ...) = next_symbol("ioctl");
    return real(fd, request, arg);
  }
  /* The whole request runs under the lock, so its lookups and changes cannot interleave with those
     of another thread. */
  const int result = answer(c, request, arg);
  pthread_mutex_unlock(&lock);
  TRACE("client %d: ioctl 0x%02lx -> %d\n", c->info.client, (unsigned long)_IOC_NR(request), result);
  /* answer() follows the kernel's habit of returning a negative errno, while callers of ioctl
     expect -1 with errno set: -ENOENT becomes -1 and ENOENT. */
  if (result < 0) {
    errno = -result;
    return -1;
  }
  return 0;
}

static int is_open_device(int fd) {
  pthread_mutex_lock(&lock);
  const int ours = client_by_fd(fd) != NULL;
  pthread_mutex_unlock(&lock);
  return ours;
}

ssize_t write(int fd, const void *data, size_t size) {
  /* Reporting the full size tells the writer that everything was taken, so it has no remainder to
     retry. */
  if (is_open_device(fd)) return (ssize_t)size; /* events go nowhere */
  ssize_t (*real)(int, const void *, size_t) = next_symbol("write");
  return real(fd, data, size);
}

ssize_t read(int fd, void *data, size_t size) {
  if (is_open_device(fd)) {
    /* Returned at once even for a device opened without O_NONBLOCK, where a real read would wait
       for an event. */
    errno = EAGAIN; /* no event ever arrives */
    return -1;
  }
  ssize_t (*real)(int, void *, size_t) = next_symbol("read");
  return real(fd, data, size);
}

int close(int fd) {
  pthread_mutex_lock(&lock);
  struct client *c = client_by_fd(fd);
  if (c != NULL) {
    TRACE("close client %d\n", c->info.client);
    for (int i = 0; i < MAX_QUEUES; ++i) {
      /* The queues a client created go with it, which frees their slots for later clients. */
      if (queues[i].used && queues[i].info.owner == c->info.client) queues[i].used = 0;
    }
    drop_subs_of(c->info.client, -1);
    /* The slot must be released before the real close below. Once the descriptor is closed its
       number can be handed out again at once, and another thread's new file would be taken for
       this client. */
    c->used = 0;
  }
  pthread_mutex_unlock(&lock);
  /* Runs for the device as well, since its eventfd is a real descriptor that has to be closed. */
  int (*real)(int) = next_symbol("close");
  return real(fd);
}
