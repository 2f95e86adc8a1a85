// Performance marks around the reports view's renders, read by the benchmark (and any profiler): from
// `start` to just after the first frame painted once the view has been patched (the patch runs in a
// microtask, before the next animation frame).
export function markStart(start: string): void {
  performance.mark(start)
}

export function measureRendered(start: string, name: string): void {
  requestAnimationFrame(() => {
    setTimeout(() => {
      try {
        performance.measure(name, start)
      } catch {
        // the start mark was cleared meanwhile; nothing to measure
      }
    })
  })
}
