#!/usr/bin/env python3
"""bench_table.py: turns the JSON results of the benchmark programs into the table of
docs/performance.md, or into the baseline its "before" column is read from.

  bench_table.py OUT BASELINE RESULTS_DIR [--baseline]

RESULTS_DIR holds <area>.<program>.json for every program that ran (bench/<area>/...); the
pairs of an area come from bench/<area>/pairs.txt and may name runs of any of its programs. With --baseline the figures go to BASELINE instead.
"""
import datetime, json, os, re, subprocess, sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))


def pinned(area):
    """Whether the area's pairs.txt runs its programs on one CPU (a line "pin: yes")."""
    path = os.path.join(ROOT, 'bench', area, 'pairs.txt')
    if not os.path.exists(path):
        return False
    with open(path) as f:
        return any(line.split(':', 1)[1].strip() == 'yes'
                   for line in f if line.startswith('pin:'))


def read_rows(area, kind):
    """(run, peer or counter, target or None, what) rows of bench/<area>/pairs.txt: the pairs
    (kind 'pair') or the lines that start "figure:" (kind 'figure')."""
    path = os.path.join(ROOT, 'bench', area, 'pairs.txt')
    rows = []
    if not os.path.exists(path):
        return rows
    for line in open(path):
        line = line.strip()
        if not line or line.startswith('#') or line.startswith('args:') or line.startswith('pin:'):
            continue
        figure = line.startswith('figure:')
        if figure != (kind == 'figure'):
            continue
        parts = [p.strip() for p in line[len('figure:') if figure else 0:].split('|')]
        if len(parts) != 4:
            sys.exit('%s: a %s needs four fields: %s' % (path, kind, line))
        target = None if parts[2] in ('', '-') else float(parts[2])
        rows.append((parts[0], parts[1], target, parts[3]))
    return rows


def read_pairs(area):
    return read_rows(area, 'pair')


def run_name(b):
    """The name as the programs' own summaries use it: function and arguments, without the run
    settings Google Benchmark appends ("/iterations:3", "/repeats:5", "/real_time")."""
    return '/'.join(p for p in b.get('run_name', b['name']).split('/')
                    if not re.fullmatch(r'(iterations|repeats|min_time|min_warmup_time|threads)'
                                        r':.*|real_time|manual_time|process_time', p))


def read_results(path):
    """Nanoseconds per iteration and user counters, by run name: the median of repeated runs,
    else the run."""
    scale = {'ns': 1, 'us': 1e3, 'ms': 1e6, 's': 1e9}
    skip = {'name', 'run_name', 'run_type', 'aggregate_name', 'aggregate_unit', 'family_index',
            'per_family_instance_index', 'repetitions', 'repetition_index', 'threads',
            'iterations', 'real_time', 'cpu_time', 'time_unit', 'error_occurred',
            'error_message', 'bytes_per_second', 'items_per_second', 'label'}
    with open(path) as f:
        text = f.read()
    if not text.strip():
        return {}, {}  # a program none of whose runs a filter let through writes nothing
    data = json.loads(text)
    runs, medians = {}, {}
    for b in data.get('benchmarks', []):
        if b.get('error_occurred') or 'real_time' not in b:
            continue  # failed runs, and the fitted curves of complexity runs
        if b.get('run_type') == 'aggregate' and b.get('aggregate_name') != 'median':
            continue
        ns = b['real_time'] * scale[b.get('time_unit', 'ns')]
        counters = {k: v for k, v in b.items() if k not in skip and isinstance(v, (int, float))}
        target = medians if b.get('run_type') == 'aggregate' else runs
        target[run_name(b)] = (ns, counters)
    runs.update(medians)
    return ({name: ns for name, (ns, _) in runs.items()},
            {name: c for name, (_, c) in runs.items()})


def fmt_time(ns):
    if ns >= 1e6:
        return '%.2f ms' % (ns / 1e6)
    if ns >= 1e3:
        return '%.2f µs' % (ns / 1e3)
    return '%.1f ns' % ns


def fmt_target(target):
    """Two decimals, or three where two would round the bound (1.031 is not 1.03)."""
    return '%.2fx' % target if round(target, 2) == target else '%.3fx' % target


def machine(when):
    model = 'unknown CPU'
    try:
        for line in open('/proc/cpuinfo'):
            if line.startswith('model name'):
                model = line.split(':', 1)[1].strip()
                break
    except OSError:
        pass
    try:
        commit = subprocess.run(['git', '-C', ROOT, 'rev-parse', '--short', 'HEAD'],
                                capture_output=True, text=True).stdout.strip()
    except OSError:
        commit = ''
    now = datetime.datetime.fromtimestamp(when, datetime.timezone.utc).strftime('%Y-%m-%d %H:%M UTC')
    return os.cpu_count(), model, now, commit or 'unknown'


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    out, baseline, results = sys.argv[1:4]
    as_baseline = '--baseline' in sys.argv[4:]
    files = sorted(f for f in os.listdir(results) if f.endswith('.json'))
    measured, counted = {}, {}
    for f in files:
        times, counters = read_results(os.path.join(results, f))
        measured.setdefault(f.split('.', 1)[0], {}).update(times)
        counted.setdefault(f.split('.', 1)[0], {}).update(counters)
    areas = sorted(measured)
    # When the programs ran: the newest of their results.
    cpus, model, now, commit = machine(max(os.path.getmtime(os.path.join(results, f))
                                           for f in files) if files else 0)

    if as_baseline:
        os.makedirs(os.path.dirname(os.path.abspath(baseline)), exist_ok=True)
        with open(baseline, 'w') as f:
            f.write('# area\tours\tpeer\tours ns\tpeer ns; measured %s on %d x %s, commit %s\n'
                    % (now, cpus, model, commit))
            for a in areas:
                t = measured[a]
                for ours, peer, _, _ in read_pairs(a):
                    if ours in t and peer in t:
                        f.write('%s\t%s\t%s\t%.3f\t%.3f\n' % (a, ours, peer, t[ours], t[peer]))
        return

    before, before_note = {}, None
    if os.path.exists(baseline):
        for line in open(baseline):
            if line.startswith('#'):
                before_note = line.split(';', 1)[1].strip() if ';' in line else None
                continue
            a, ours, peer, o, p = line.rstrip('\n').split('\t')
            before[(a, ours, peer)] = float(o) / float(p)

    lines = ['# Performance', '',
             'Where Kiv stands against its floors (the least any implementation must do) and its',
             'peers (other libraries doing the same job). `scripts/bench.sh` measures each pair side',
             'by side in one run of one program (Release build, Google Benchmark, the median of',
             'repeated runs where the program repeats them) and writes this page.', '',
             '**Every ratio is our time over the floor\'s or peer\'s time:** below 1.00x we are',
             'faster, 2.00x means we take twice as long. A target is the most that ratio may be.', '',
             'Machine: %d cores (`nproc`), %s. Run %s, commit `%s`.' % (cpus, model, now, commit)]
    if before:
        lines += ['', '"Before" is the same ratio from a run of the code before the work on speed'
                  + (' (%s), kept in `docs/performance-before.tsv`.' % before_note
                     if before_note else '.')]
    missed = 0
    for a in areas:
        pairs, figures = read_pairs(a), read_rows(a, 'figure')
        if not pairs and not figures:
            continue
        t = measured[a]
        lines += ['', '## %s' % a]
        if pinned(a):
            lines += ['', 'Its programs ran on one CPU (`taskset`), ours and the peers alike.']
        if pairs:  # an area of figures alone has no table of pairs
            lines += ['', '| what | ours | floor or peer | ours / floor or peer (time) | before '
                      '| target |', '|---|---|---|---|---|---|']
        for ours, peer, target, what in pairs:
            if ours not in t or peer not in t:
                lines.append('| %s | not measured | | | | %s |'
                             % (what, '' if target is None else 'at most ' + fmt_target(target)))
                continue
            r = t[ours] / t[peer]
            b = before.get((a, ours, peer))
            verdict = ''
            if target is not None:
                verdict = 'at most %s: %s' % (fmt_target(target), 'met' if r <= target else 'MISSED')
                missed += r > target
            lines.append('| %s | %s `%s` | %s `%s` | **%.2fx** | %s | %s |'
                         % (what, fmt_time(t[ours]), ours, fmt_time(t[peer]), peer, r,
                            '%.2fx' % b if b else '', verdict))
        if figures:
            lines += ['', '| figure | run and counter | value | target |', '|---|---|---|---|']
        for run, counter, target, what in figures:
            v = counted[a].get(run, {}).get(counter)
            bound = '' if target is None else 'at most %g' % target
            if v is None:
                lines.append('| %s | `%s` `%s` | not measured | %s |' % (what, run, counter, bound))
                continue
            if target is not None:
                bound += ': ' + ('met' if v <= target else 'MISSED')
                missed += v > target
            lines.append('| %s | `%s` `%s` | **%.4g** | %s |' % (what, run, counter, v, bound))
    lines += ['', 'Programs and their pairs: `bench/<area>/pairs.txt`, described in '
              '[bench/README.md](../bench/README.md).', '']
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, 'w') as f:
        f.write('\n'.join(lines))
    print('%s written; %d target(s) missed' % (os.path.relpath(out, ROOT), missed))


if __name__ == '__main__':
    main()
