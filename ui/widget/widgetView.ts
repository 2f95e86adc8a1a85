// The widget window's own state: what the main window last broadcast, the user's edits in
// progress, hover and the open panel with the window geometry that goes with it.
import { nextTick, onBeforeUnmount, onMounted, reactive, ref } from 'vue'
import { emit, invoke, listen, type Unlisten } from '../core/bridge'
import {
  readTimerState, readWidgetData, TIMER_STATE, TIMER_TOGGLE, TIMER_UPDATE, WIDGET_DATA, WIDGET_READY,
  type Choice, type TimerUpdate,
} from './events'
import { collapsedFrame, expandedFrame, toLogicalFrame, type Frame, type Size } from './geometry'
import { createWidgetFields } from './quietPeriod'
import { commitStartTime } from './startTime'
import { pollWhileVisible } from './visiblePoll'

const HOVER_POLL_MS = 50

const send = (event: string, payload?: unknown) => void Promise.resolve(emit(event, payload)).catch(() => {})

async function readFrame(): Promise<Frame | null> {
  try {
    const [scale, position, size] = await Promise.all([
      invoke('window_scale_factor'),
      invoke('window_outer_position'),
      invoke('window_outer_size'),
    ])
    if (!position || !size) return null
    return toLogicalFrame(position, size, Number(scale))
  } catch {
    return null
  }
}

async function placeWindow(frame: Frame | null, size: Size): Promise<void> {
  try {
    await invoke('window_set_size', { width: size.width, height: size.height })
    if (frame) await invoke('window_set_position', { x: frame.x, y: frame.y })
  } catch {
    // the window keeps its old place; the panel still opens or closes inside it
  }
}

export function useWidgetView() {
  const { fields, markEdit, receive } = createWidgetFields()
  const focus = reactive({ description: false, start: false })
  const hovered = ref(false)
  const expanded = ref(false)
  const projectChoices = ref<Choice[]>([])
  const tagChoices = ref<Choice[]>([])

  function sendUpdate(update: TimerUpdate) {
    markEdit()
    send(TIMER_UPDATE, update)
  }

  const toggleTimer = () => send(TIMER_TOGGLE)

  function toggleBillable() {
    fields.billable = !fields.billable
    sendUpdate({ billable: fields.billable })
  }

  function setDescription(value: string) {
    fields.description = value
    sendUpdate({ description: value })
  }

  function setProject(id: string | null) {
    fields.projectId = id
    sendUpdate({ projectId: id })
  }

  function setTags(ids: string[]) {
    fields.tagIds = ids
    sendUpdate({ tagIds: ids })
  }

  function commitStart() {
    const outcome = commitStartTime(fields.startField, fields.startInstant)
    if (!outcome) return
    fields.startField = outcome.field
    if (outcome.startTime) sendUpdate({ startTime: outcome.startTime })
  }

  async function expand() {
    const from = await readFrame()
    const to = expandedFrame(from ?? { x: 0, y: 0, width: 0, height: 0 })
    await placeWindow(from ? to : null, to)
    expanded.value = true
    void invoke('set_widget_interactive', { interactive: true }).catch(() => {})
    await nextTick()
    void invoke('window_set_focus').catch(() => {})
  }

  async function collapse() {
    expanded.value = false
    void invoke('set_widget_interactive', { interactive: false }).catch(() => {})
    const from = await readFrame()
    const to = collapsedFrame(from ?? { x: 0, y: 0, width: 0, height: 0 })
    await placeWindow(from ? to : null, to)
  }

  const togglePanel = () => (expanded.value ? collapse() : expand())

  // Pressing the pill moves the window; the host follows the pointer until the button is released.
  const startDrag = () => void invoke('window_start_dragging').catch(() => {})

  let offs: Unlisten[] = []
  let stopHoverPoll: (() => void) | null = null
  let asking = false
  let disposed = false

  async function pollHover() {
    if (expanded.value || asking) return
    asking = true
    try {
      const over = await invoke('is_cursor_over_widget')
      if (!expanded.value && !disposed) hovered.value = over === true || fields.running
    } catch {
      // hovered keeps its value
    } finally {
      asking = false
    }
  }

  onMounted(async () => {
    stopHoverPoll = pollWhileVisible(() => void pollHover(), HOVER_POLL_MS, document)
    const got = await Promise.all([
      listen(TIMER_STATE, (payload) => {
        const state = readTimerState(payload)
        if (state) receive(state, focus)
      }).catch(() => null),
      listen(WIDGET_DATA, (payload) => {
        const data = readWidgetData(payload)
        projectChoices.value = data.projects
        tagChoices.value = data.tags
      }).catch(() => null),
    ])
    offs = got.filter((off): off is Unlisten => !!off)
    if (disposed) {
      offs.forEach((off) => off())
      return
    }
    send(WIDGET_READY)
  })

  onBeforeUnmount(() => {
    disposed = true
    offs.forEach((off) => off())
    stopHoverPoll?.()
  })

  return {
    fields, focus, hovered, expanded, projectChoices, tagChoices,
    sendUpdate, toggleTimer, toggleBillable, setDescription, setProject, setTags, commitStart,
    expand, collapse, togglePanel, startDrag,
  }
}
