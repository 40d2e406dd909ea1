#!/usr/bin/env python3
# Writes installed_sizes.inc: one KIV_SIZE(type, bytes) row for every class and struct defined
# in the installed headers, measured by compiling them. Run it once from a tree whose layouts
# are the ones add-ons were built against; the test then holds every later tree to that table.
#   python3 tests/sdk/installed_sizes.py [compiler]
import os, re, subprocess, sys, tempfile

root = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
# Templates are measured at one instantiation each; their layout does not depend on T's size
# beyond what these show.
templates = {
    'ListNode': ['Gtl::ListNode<int>', 'Gtl::ListNode<unsigned long>'],
    'GrowableArray': ['Gtl::GrowableArray<unsigned char>', 'Gtl::GrowableArray<unsigned long>'],
    'List': ['Gtl::List<int>', 'Gtl::List<unsigned long>'],
    'RefPtr': ['Gtl::RefPtr<GBaseInterface>'],
    'GComponentWrapper': ['GComponentWrapper<gciScreen>'],
    'GValueAttrib': [],  # measured through its derived attributes
}
nested_skip = {'Cell', 'Name'}  # a private nested cell; the macro's own parameter

# The installed headers: the list cmake/Install.cmake installs.
headers = [l.strip() for l in open(os.path.join(root, 'cmake', 'public_headers.txt'))
           if l.strip() and not l.startswith('#')]

defn = re.compile(r'^\s*(?:template\s*<[^>]*>\s*)?(?:class|struct)\s+(?:KIV_API\s+)?(\w+)\b(?:\s+final)?\s*(?::[^;{]*)?\{')
macro = re.compile(r'^KIV_DECLARED_INTERFACE\((\w+)')
names = []
for h in headers:
    ns = 'Gtl::' if h.startswith('gtl/') else ''
    for line in open(os.path.join(root, h)):
        m = defn.match(line) or macro.match(line)
        if not m or m.group(1) in nested_skip:
            continue
        n = m.group(1)
        for t in templates.get(n, [ns + n]):
            if t not in names:
                names.append(t)

src = ''.join('#include "%s"\n' % h for h in headers)
src += '#include <cstdio>\nint main() {\n'
src += ''.join('    std::printf("KIV_SIZE(%s, %%zu)\\n", sizeof(%s));\n' % (n, n) for n in names)
src += '    return 0;\n}\n'
cxx = sys.argv[1] if len(sys.argv) > 1 else 'g++'
with tempfile.TemporaryDirectory() as tmp:
    cpp, exe = os.path.join(tmp, 'sizes.cpp'), os.path.join(tmp, 'sizes')
    open(cpp, 'w').write(src)
    # The headers name each other under kiv/, as the SDK installs them.
    kiv = os.path.join(tmp, 'include', 'kiv')
    os.makedirs(kiv)
    for folder in ('gtl', 'platform', 'core', 'persist', 'messaging', 'console', 'components',
                   'host'):
        os.symlink(os.path.join(root, folder), os.path.join(kiv, folder))
    subprocess.run([cxx, '-std=c++20', '-I', root, '-I', os.path.join(tmp, 'include'), '-I',
                    os.path.join(root, 'sdk'), cpp, '-o', exe], check=True)
    rows = subprocess.run([exe], check=True, capture_output=True, text=True).stdout
out = os.path.join(root, 'tests', 'sdk', 'installed_sizes.inc')
with open(out, 'w') as f:
    f.write('// Sizes of the installed classes as add-ons were compiled against them (64-bit).\n')
    f.write('// Made by installed_sizes.py; a row that stops matching is a broken add-on ABI.\n')
    f.write(rows)
print('%d rows written to %s' % (rows.count('\n'), out))
