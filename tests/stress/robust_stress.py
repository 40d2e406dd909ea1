#!/usr/bin/env python3
# robust_stress.py: kiv and kivrep tried from outside, many times over, each outcome judged by
# what it did to the repository and what it said.
#   python3 tests/stress/robust_stress.py BUILD [--writers N] [--kills N] [--faults [all]]
#                                        [--damage N] [--limits] [--seed S]
# BUILD is a build folder (build/debug, build/asan). The test command runs it with small counts;
# the full round is --writers 720 --kills 400 --faults all --damage 5200 --limits (damage under
# build/asan; the limits need a build without sanitizers, which reserve more address space
# than any limit leaves). Every run ends with a line of counts per part; any wrong outcome is
# printed and makes the exit status 1.
#   writers  N kivrep register/unregister started at once on one repository: afterwards every
#            registered image is in, every unregistered one out, each unregister of an image
#            removed it exactly once (the rest say it matches no entry), the file is sound.
#   kills    N saves killed (SIGKILL) at a random moment: the file is the old one or the new.
#   faults   every file call of init, register and unregister failed in turn, alone, with the
#            next one (all: with each later one), and with the swap refused; and every open and close of the file failing
#            with EIO, EMFILE, ENOMEM, ENOSPC: what was said matches what the file is.
#   damage   N damaged copies of the corpus's repositories through kivrep check, list and
#            register and kiv: a status with a reason, never a signal or a sanitizer's report.
#   limits   kivrep list/check/register and kiv (scripted, and the term add-on in a
#            pseudo-terminal) under ulimit -v from 4 MB to 200 MB, and kiv's threads under
#            RLIMIT_NPROC as another user: no signal, and a reason line whenever not done.
import argparse, errno, fcntl, os, pty, random, resource, select, shutil, signal, struct
import subprocess, sys, tempfile, termios, threading, time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

failures = []
lock = threading.Lock()


def fail(part, text):
    with lock:
        failures.append((part, text))
        if len(failures) <= 40:
            print(f'FAIL {part}: {text}', flush=True)


class Tools:
    def __init__(self, build):
        b = os.path.abspath(build)
        self.kivrep = os.path.join(b, 'tools', 'kivrep', 'kivrep')
        self.faulty = os.path.join(b, 'tests', 'tools', 'kivrep_faulty')
        self.kiv = os.path.join(b, 'host', 'kiv')
        self.addons = os.path.join(b, 'tests', 'test_addons')
        self.term = os.path.join(b, 'addons', 'term', 'term.so')
        self.timer = os.path.join(b, 'addons', 'timer', 'timer.so')
        for p in (self.kivrep, self.kiv):
            if not os.path.exists(p):
                sys.exit(f'robust_stress: {p} is not built')

    def image(self, n):
        return os.path.join(self.addons, f'addon_class_{n}.so')

    def run(self, args, cwd, env=None, preexec=None, timeout=60):
        e = dict(os.environ)
        e.update(env or {})
        try:
            p = subprocess.run(args, cwd=cwd, env=e, capture_output=True, text=True,
                               errors='replace', timeout=timeout, preexec_fn=preexec)
            return p.returncode, p.stdout, p.stderr
        except subprocess.TimeoutExpired:
            return 'hung', '', ''


def reachable_by(t, drop):
    """Whether kiv and its images can be run by the user drop() turns into (a build in a
    private folder cannot)."""
    try:
        p = subprocess.run([t.kiv, '--version'], capture_output=True, preexec_fn=drop, timeout=60)
    except (PermissionError, FileNotFoundError):
        return False
    return p.returncode == 0 and all(
        subprocess.run(['test', '-r', f], preexec_fn=drop).returncode == 0
        for f in (t.term, t.timer))


def read(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except FileNotFoundError:
        return None


def listing(t, d):
    rc, out, err = t.run([t.kivrep, 'list', 'kiv.rep'], d)
    return out if rc == 0 else None


def fresh(t, base, images):
    d = tempfile.mkdtemp(dir=base)
    assert t.run([t.kivrep, 'init', 'kiv.rep'], d)[0] == 0
    if images:
        rc, out, err = t.run([t.kivrep, 'register', 'kiv.rep'] + images, d)
        assert rc == 0, err
    return d


def signalled(rc):
    return rc == 'hung' or (isinstance(rc, int) and rc < 0)


# ---- writers
def writers(t, base, n):
    d = fresh(t, base, [t.image(k) for k in (5, 6, 7, 8)])
    procs = []
    for i in range(n):
        k = i // 2 % 4
        verb, img = ('register', t.image(1 + k)) if i % 2 == 0 else ('unregister', t.image(5 + k))
        procs.append((verb, img, subprocess.Popen([t.kivrep, verb, 'kiv.rep', img], cwd=d,
                                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                                  text=True, errors='replace')))
    removed = {}
    for verb, img, p in procs:
        out, err = p.communicate(timeout=600)
        if p.returncode == 0:
            if verb == 'unregister':
                removed[img] = removed.get(img, 0) + 1
        elif not (verb == 'unregister' and p.returncode == 4 and
                  'could not remove its classes' in err and 'left as it was' in err):
            fail('writers', f'{verb} {os.path.basename(img)}: status {p.returncode}: {err.strip()}')
    for k in (5, 6, 7, 8):
        if removed.get(t.image(k), 0) != 1:
            fail('writers', f'image {k} removed {removed.get(t.image(k), 0)} times, not once')
    rc, out, err = t.run([t.kivrep, 'check', 'kiv.rep'], d)
    if rc != 0:
        fail('writers', f'check after: status {rc}: {err.strip()}')
    text = listing(t, d) or ''
    for k in range(1, 9):
        if (t.image(k) in text) != (k <= 4):
            fail('writers', f'image {k} is {"missing" if k <= 4 else "still there"}')
    shutil.rmtree(d)
    return f'writers: {n} at once ({n // 2} register, {n // 2} unregister), ' \
           f'{sum(removed.values())} removals as expected'


# ---- kills
def kills(t, base, n, rng):
    d = fresh(t, base, [t.image(k) for k in (1, 2, 3, 4)])
    master = os.path.join(base, 'kills-old.rep')
    shutil.copyfile(os.path.join(d, 'kiv.rep'), master)
    old = listing(t, d)
    actions = [['register', 'kiv.rep', t.image(5)], ['unregister', 'kiv.rep', t.image(1)]]
    news = []
    spans = []
    for a in actions:
        shutil.copyfile(master, os.path.join(d, 'kiv.rep'))
        start = time.monotonic()
        assert t.run([t.kivrep] + a, d)[0] == 0
        spans.append(time.monotonic() - start)
        news.append(listing(t, d))
    span = max(spans)
    outcome = {'old': 0, 'new': 0, 'finished': 0}
    for i in range(n):
        shutil.copyfile(master, os.path.join(d, 'kiv.rep'))
        a = actions[i % 2]
        p = subprocess.Popen([t.kivrep] + a, cwd=d, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0, span))
        p.send_signal(signal.SIGKILL)
        rc = p.wait()
        if rc == 0:
            outcome['finished'] += 1
        rc, out, err = t.run([t.kivrep, 'check', 'kiv.rep'], d)
        now = listing(t, d)
        if rc != 0 or now is None:
            fail('kills', f'kill {i}: check says {rc}: {err.strip()}')
        elif now == old:
            outcome['old'] += 1
        elif now == news[i % 2]:
            outcome['new'] += 1
        else:
            fail('kills', f'kill {i}: the file is neither the old one nor the new')
    shutil.rmtree(d)
    return f'kills: {n} (old {outcome["old"]}, new {outcome["new"]}, of which ' \
           f'{outcome["finished"]} ended before the kill)'


# ---- faults
def faults(t, base, pairs):
    if not os.path.exists(t.faulty):
        return 'faults: kivrep_faulty is not built'
    verbs = [('init', []), ('register', [t.image(5)]), ('unregister', [t.image(1)])]
    total = 0
    said = {}
    for verb, items in verbs:
        proto = fresh(t, base, [t.image(k) for k in (1, 2, 3, 4)])
        if verb == 'init':
            os.remove(os.path.join(proto, 'kiv.rep'))
        old = read(os.path.join(proto, 'kiv.rep'))
        calls_file = os.path.join(base, 'calls.txt')
        work = os.path.join(base, 'fault-work')

        def attempt(env):
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(proto, work)
            return t.run([t.faulty, verb, 'kiv.rep'] + items, work, env=env)

        rc, out, err = attempt({'KIV_FAULT_RECORD': calls_file})
        assert rc == 0, err
        new_text = listing(t, work)
        calls = open(calls_file).read().split('\n')[:-1]
        plans = []
        for i in range(len(calls)):
            for swap in ({}, {'KIV_FAULT_NO_EXCHANGE': '1'}):
                plans.append(dict(swap, KIV_FAULT_AT=str(i)))
                for j in range(i + 1, len(calls) if pairs == 'all' else min(i + 2, len(calls))):
                    plans.append(dict(swap, KIV_FAULT_AT=str(i), KIV_FAULT_ALSO=str(j)))
        for e in (errno.EIO, errno.EMFILE, errno.ENOMEM, errno.ENOSPC):
            plans.append({'KIV_FAULT_OPEN': str(e)})
            plans.append({'KIV_FAULT_CLOSE': str(e)})
        for plan in plans:
            total += 1
            rc, out, err = attempt(plan)
            now = read(os.path.join(work, 'kiv.rep'))
            what = f'{verb} {plan}: status {rc}: {err.strip()!r}'
            if signalled(rc) or rc not in (0, 3, 5):
                fail('faults', what)
                continue
            kept = 'left as it was' in err
            replaced = 'replaced by the new file' in err
            said[rc] = said.get(rc, 0) + 1
            if kept and replaced:
                fail('faults', 'both kept and replaced: ' + what)
            if verb == 'init':
                if rc == 0 and (now is None or listing(t, work) is None):
                    fail('faults', 'init done but no sound file: ' + what)
                if rc != 0 and now is not None:
                    fail('faults', 'a failed init left a file: ' + what)
                continue
            if rc == 0 or replaced:
                if listing(t, work) != new_text:
                    fail('faults', 'said done or replaced, but the file is not the new one: ' + what)
            elif now != old:
                fail('faults', 'said failed, but the file is not the old one: ' + what)
            if rc != 0 and not err.strip():
                fail('faults', 'failed with nothing said: ' + what)
        shutil.rmtree(proto)
    shutil.rmtree(os.path.join(base, 'fault-work'), ignore_errors=True)
    return f'faults: {total} injected (by status: ' + \
           ', '.join(f'{k}: {v}' for k, v in sorted(said.items())) + ')'


# ---- damage
def damage(t, base, n, rng):
    corpus = os.path.join(ROOT, 'fuzz', 'corpus', 'RepositoryFuzzer')
    seeds = [read(os.path.join(corpus, f)) for f in sorted(os.listdir(corpus))]
    seeds = [s for s in seeds if s]
    screen = os.path.join(t.addons, 'script_screen.so')
    env = {'ASAN_OPTIONS': 'detect_leaks=1:exitcode=99', 'UBSAN_OPTIONS': 'halt_on_error=1:exitcode=99',
           'KIV_TEST_KEYS': 'q'}
    counts = {}

    def one(i):
        r = random.Random(rng.random())
        b = bytearray(r.choice(seeds))
        for _ in range(r.randint(1, 6)):
            how = r.randrange(4)
            if how == 0 and b:
                b[r.randrange(len(b))] = r.randrange(256)
            elif how == 1 and b:
                del b[r.randrange(len(b)):]
            elif how == 2:
                at = r.randrange(len(b) + 1)
                b[at:at] = bytes(r.randrange(256) for _ in range(r.randint(1, 16)))
            elif len(b) >= 4:
                at = r.randrange(len(b) - 3)
                b[at:at + 4] = struct.pack('<I', r.choice([0, 1, 0x7fffffff, 0xffffffff,
                                                          len(b), r.randrange(1 << 32)]))
        d = tempfile.mkdtemp(dir=base)
        for cmd in (['check'], ['list'], ['register', screen], ['kiv']):
            with open(os.path.join(d, 'kiv.rep'), 'wb') as f:
                f.write(b)
            args = [t.kiv] if cmd == ['kiv'] else [t.kivrep, cmd[0], 'kiv.rep'] + cmd[1:]
            rc, out, err = t.run(args, d, env=env, timeout=60)
            key = f'{cmd[0]} {rc}'
            with lock:
                counts[key] = counts.get(key, 0) + 1
            if signalled(rc) or rc == 99 or 'Sanitizer' in err or 'runtime error' in err:
                fail('damage', f'{cmd[0]} on damaged file {i}: status {rc}: {err.strip()[:400]}')
            elif rc != 0 and not err.strip():
                fail('damage', f'{cmd[0]} on damaged file {i}: status {rc} with nothing said')
        shutil.rmtree(d)

    with ThreadPoolExecutor(max_workers=8) as pool:
        list(pool.map(one, range(n)))
    return f'damage: {n} files, {sum(counts.values())} runs (' + \
           ', '.join(f'{k}: {v}' for k, v in sorted(counts.items())) + ')'


# ---- limits
def limited(kind, value):
    def apply():
        resource.setrlimit(kind, (value, value))
    return apply


def in_pty(t, d, env, preexec, timeout=20):
    # kiv with the term add-on on a pseudo-terminal of its own; q once it has drawn, or at once.
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', 30, 100, 0, 0))

    def child():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        preexec()
    e = dict(os.environ, TERM='xterm-256color', **env)
    p = subprocess.Popen([t.kiv], cwd=d, env=e, stdin=slave, stdout=slave,
                         stderr=subprocess.PIPE, preexec_fn=child, close_fds=True)
    os.close(slave)
    seen = b''
    sent = False
    end = time.monotonic() + timeout
    while p.poll() is None and time.monotonic() < end:
        r, _, _ = select.select([master], [], [], 0.1)
        if r:
            try:
                seen += os.read(master, 65536)
            except OSError:
                pass
        if not sent and (len(seen) > 2000 or time.monotonic() > end - timeout + 3):
            os.write(master, b'q')
            sent = True
    if p.poll() is None:
        p.kill()
        p.wait()
        rc = 'hung'
    else:
        rc = p.returncode
    err = p.stderr.read().decode(errors='replace')
    os.close(master)
    return rc, err


def processes_of(uid):
    n = 0
    for name in os.listdir('/proc'):
        if name.isdigit():
            try:
                with open(f'/proc/{name}/status') as f:
                    for line in f:
                        if line.startswith('Uid:'):
                            n += int(line.split()[1]) == uid
                            break
            except OSError:
                pass
    return n


def sanitized(program):
    with open(program, 'rb') as f:
        data = f.read()
    return b'__asan_init' in data or b'__tsan_init' in data


def limits(t, base):
    if sanitized(t.kiv):
        return 'limits: skipped, a sanitizer reserves more address space than any limit leaves'
    d = fresh(t, base, [t.image(k) for k in (1, 2, 3, 4)])
    scripted = fresh(t, base, [os.path.join(t.addons, 'script_screen.so'),
                               os.path.join(t.addons, 'script_input.so'), t.timer])
    term = fresh(t, base, [t.term, t.timer])
    keep = read(os.path.join(d, 'kiv.rep'))
    old = listing(t, d)
    # In KB: finely where the start itself runs short, coarser above.
    steps = list(range(4 << 10, 16 << 10, 256)) + list(range(16 << 10, 32 << 10, 1 << 10)) + \
        list(range(32 << 10, 96 << 10, 4 << 10)) + list(range(96 << 10, 201 << 10, 8 << 10))
    outcome = {}

    def judge(what, mb, rc, err, done_check=None):
        key = f'{what} {"ok" if rc == 0 else rc}'
        outcome[key] = outcome.get(key, 0) + 1
        if signalled(rc):
            fail('limits', f'{what} at {mb} MB: {rc}: {err.strip()[:300]}')
        elif rc != 0 and not err.strip():
            fail('limits', f'{what} at {mb} MB: status {rc} with nothing said')
        elif done_check:
            done_check(rc, err)

    for kb in steps:
        mb = f'{kb / 1024:g}'
        lim = limited(resource.RLIMIT_AS, kb << 10)
        for verb in ('list', 'check'):
            rc, out, err = t.run([t.kivrep, verb, 'kiv.rep'], d, preexec=lim)
            judge('kivrep ' + verb, mb, rc, err)
        with open(os.path.join(d, 'kiv.rep'), 'wb') as f:
            f.write(keep)
        rc, out, err = t.run([t.kivrep, 'register', 'kiv.rep', t.image(5)], d, preexec=lim)

        def registered(rc, err):
            now = listing(t, d)
            if rc == 0 and (now is None or t.image(5) not in now):
                fail('limits', f'register at {mb} MB said done, but the image is not in')
            if rc != 0 and 'replaced' not in err and now != old:
                fail('limits', f'register at {mb} MB failed, but the file changed')
        judge('kivrep register', mb, rc, err, registered)
        rc, out, err = t.run([t.kiv], scripted, env={'KIV_TEST_KEYS': '~50q'}, preexec=lim)
        judge('kiv scripted', mb, rc, err)
        rc, err = in_pty(t, term, {}, lim)
        judge('kiv term', mb, rc, err)
    # Threads: RLIMIT_NPROC counts every process and thread of the user, so kiv runs as a
    # user with nothing else running. Root is never held to it.
    nproc_note = ''
    def nobody():
        os.setgid(65534)
        os.setgroups([])
        os.setuid(65534)
    if os.geteuid() == 0 and not reachable_by(t, nobody):
        nproc_note = ', nproc skipped: uid 65534 cannot reach the build'
    elif os.geteuid() == 0 and shutil.which('setpriv'):
        for p in (scripted, term):
            os.chmod(p, 0o777)
            os.chmod(os.path.join(p, 'kiv.rep'), 0o666)
        os.chmod(base, 0o755)
        for n in range(1, 13):
            for what, folder in (('kiv scripted', scripted), ('kiv term', term)):
                # The last run's guardian, ended, counts until whoever reaps orphans has.
                end = time.monotonic() + 20
                while processes_of(65534) and time.monotonic() < end:
                    time.sleep(0.05)
                def drop(n=n):
                    os.setgid(65534)
                    os.setgroups([])
                    os.setuid(65534)
                    resource.setrlimit(resource.RLIMIT_NPROC, (n, n))
                if what == 'kiv scripted':
                    rc, out, err = t.run([t.kiv], folder, env={'KIV_TEST_KEYS': '~50q'},
                                         preexec=drop)
                else:
                    rc, err = in_pty(t, folder, {}, drop)
                judge(what + ' nproc', n, rc, err)
        nproc_note = ', nproc 1-12 as uid 65534'
    shutil.rmtree(d)
    return f'limits: ulimit -v {steps[0] >> 10}-{steps[-1] >> 10} MB in {len(steps)} steps' \
           f'{nproc_note} (' + \
           ', '.join(f'{k}: {v}' for k, v in sorted(outcome.items())) + ')'


def main():
    a = argparse.ArgumentParser()
    a.add_argument('build')
    a.add_argument('--writers', type=int, default=0)
    a.add_argument('--kills', type=int, default=0)
    a.add_argument('--faults', nargs='?', const='next', choices=['next', 'all'])
    a.add_argument('--damage', type=int, default=0)
    a.add_argument('--limits', action='store_true')
    a.add_argument('--seed', type=int, default=None)
    o = a.parse_args()
    t = Tools(o.build)
    seed = o.seed if o.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    print(f'robust_stress: seed {seed}', flush=True)
    base = tempfile.mkdtemp(prefix='kiv-stress-')
    try:
        if o.writers:
            print(writers(t, base, o.writers), flush=True)
        if o.kills:
            print(kills(t, base, o.kills, rng), flush=True)
        if o.faults:
            print(faults(t, base, o.faults), flush=True)
        if o.damage:
            print(damage(t, base, o.damage, rng), flush=True)
        if o.limits:
            print(limits(t, base), flush=True)
    finally:
        shutil.rmtree(base, ignore_errors=True)
    if failures:
        print(f'robust_stress: {len(failures)} wrong outcomes', flush=True)
        return 1
    print('robust_stress: every outcome as it should be', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
