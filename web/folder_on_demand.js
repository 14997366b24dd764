// Runs inside vusk.js, before the program (--pre-js, web/web.cmake).
//
// The program ends by throwing Emscripten's ExitStatus out of whatever
// called it, after the page has its exit code (onExit). When it ends while
// resumed from a wait, that caller is the browser's promise job, where the
// throw would be an uncaught exception of the page (Firefox logs it):
// there it is caught.
function resume(wakeUp, value) {
  try {
    wakeUp(value);
  } catch (thrown) {
    if (!(thrown instanceof ExitStatus)) throw thrown;
  }
}

// The user's folder listed one directory at a time, when the program first
// looks into it (a name looked up in it, or its listing read), so that a
// folder of any size opens at once. A listing takes the browser a round
// trip per entry, so the system call that needs one is suspended with
// Asyncify while web/page.js lists the directory, and is then run again.
// Only the system calls below look names up; web/web.cmake lets each of
// them suspend the program (ASYNCIFY_IMPORTS).
const onDemandCalls = ["__syscall_open", "__syscall_openat", "__syscall_stat64", "__syscall_lstat64",
  "__syscall_fstatat64", "__syscall_faccessat", "__syscall_readlink", "__syscall_readlinkat", "__syscall_mkdir",
  "__syscall_mkdirat", "__syscall_rename", "__syscall_renameat", "__syscall_unlink", "__syscall_unlinkat",
  "__syscall_linkat", "__syscall_chdir", "__syscall_rmdir", "__syscall_getdents64"];

// The directory a system call found not yet listed.
let unlistedFound = null;

function listingFirst(call) {
  return function (...args) {
    // Run again after the listing: the suspension ends here.
    if (Asyncify.state === Asyncify.State.Rewinding) Asyncify.handleSleep(() => {});
    const result = call.apply(null, args);
    const directory = unlistedFound;
    if (directory === null) return result;
    unlistedFound = null;
    return Asyncify.handleSleep((wakeUp) => Module.page.listDirectory(Module, directory).then(() => resume(wakeUp, 0)));
  };
}

Module.instantiateWasm = (imports, receive) => {
  Asyncify.handleAsync = (startAsync) => Asyncify.handleSleep((wakeUp) => { startAsync().then((value) => resume(wakeUp, value)); });
  for (const name of onDemandCalls) if (imports.env[name]) imports.env[name] = listingFirst(imports.env[name]);
  WebAssembly.instantiate(getBinary(wasmBinaryFile), imports).then((output) => receive(output.instance, output.module));
  return {};
};

// A directory whose entries are not there yet: a lookup, a listing or a
// new entry in it ends the system call (ENOENT, never seen: the program
// is suspended first) and has the directory listed.
const needsListing = (node) => {
  unlistedFound = node;
  throw new FS.ErrnoError(44);
};

Module.onDemand = {
  unlisted(node, source) {
    node.source = source;
    node.listedOps = node.node_ops;
    node.node_ops = Object.assign({}, node.node_ops, { lookup: needsListing, readdir: needsListing, mknod: needsListing, symlink: needsListing });
  },
  listed(node) {
    node.node_ops = node.listedOps;
    delete node.listedOps;
  },
};
