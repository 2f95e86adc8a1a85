// Performance marks around the reports view's renders, read by the benchmark (and any profiler): from
// `start` to the first frame after the view has been patched.
import { nextTick } from 'vue'

export function markStart(start: string): void {
  performance.mark(start)
}

export function measureRendered(start: string, name: string): void {
  void nextTick(() => {
    requestAnimationFrame(() => {
      setTimeout(() => {
        try {
          performance.measure(name, start)
        } catch {
          // the start mark was cleared meanwhile; nothing to measure
        }
      })
    })
  })
}
