import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { timeOfDay } from '../core/format'
import type { TimerState } from './events'
import { applyTimerState, createWidgetFields, initialFields, type WidgetFields } from './quietPeriod'

const START = new Date(2024, 4, 6, 9, 15).toISOString()

const state = (over: Partial<TimerState> = {}): TimerState => ({
  isRunning: true,
  formattedTime: '00:10:00',
  description: 'from main',
  projectId: 'p-main',
  projectColor: '#ff0000',
  tagIds: ['t-main'],
  billable: false,
  startTime: START,
  ...over,
})

const edited = (over: Partial<WidgetFields> = {}): WidgetFields => ({
  ...initialFields(),
  running: true,
  description: 'typed',
  projectId: 'p-local',
  tagIds: ['t-local'],
  billable: true,
  startInstant: START,
  startField: '08:00',
  ...over,
})

const noFocus = { description: false, start: false }
const local = { description: 'typed', projectId: 'p-local', tagIds: ['t-local'], billable: true, startField: '08:00' }
const remote = { description: 'from main', projectId: 'p-main', tagIds: ['t-main'], billable: false, startField: timeOfDay(START) }

describe('a broadcast arriving at the widget', () => {
  it.each<[string, WidgetFields, TimerState, number, { description: boolean; start: boolean }, Partial<WidgetFields>]>([
    ['outside the quiet period takes every field', edited({ quietUntil: 1000 }), state(), 1000, noFocus, remote],
    ['inside the quiet period keeps the local edit', edited({ quietUntil: 1000 }), state(), 999, noFocus, local],
    ['inside the quiet period with a stop ends it and takes everything', edited({ quietUntil: 1000 }), state({ isRunning: false }), 999, noFocus,
      { ...remote, quietUntil: 0, running: false }],
    ['leaves a focused description alone', edited(), state(), 0, { description: true, start: false }, { ...remote, description: 'typed' }],
    ['leaves a focused start field alone', edited(), state(), 0, { description: false, start: true }, { ...remote, startField: '08:00', startInstant: START }],
    ['without a start keeps the field text and forgets the instant', edited(), state({ startTime: null }), 0, noFocus,
      { ...remote, startField: '08:00', startInstant: '' }],
  ])('%s', (_, before, incoming, now, focus, expected) => {
    const after = applyTimerState(before, incoming, now, focus)
    expect(after).toMatchObject(expected)
    // the clock always follows the main window
    expect(after.timeText).toBe('00:10:00')
    expect(after.running).toBe(incoming.isRunning)
  })
})

describe('quiet period on the clock', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    vi.setSystemTime(new Date(2024, 4, 6, 10, 0, 0))
  })
  afterEach(() => vi.useRealTimers())

  it('typing while stale broadcasts arrive keeps what was typed, then follows main again', () => {
    const w = createWidgetFields()
    w.receive(state({ description: 'ab' }), noFocus)
    w.fields.description = 'abc'
    w.markEdit()
    vi.advanceTimersByTime(100)
    w.receive(state({ description: 'ab', formattedTime: '00:10:01' }), noFocus)
    expect(w.fields.description).toBe('abc')
    expect(w.fields.timeText).toBe('00:10:01')
    vi.advanceTimersByTime(399)
    w.receive(state({ description: 'ab' }), noFocus)
    expect(w.fields.description).toBe('abc')
    vi.advanceTimersByTime(1)
    w.receive(state({ description: 'abc' }), noFocus)
    expect(w.fields.description).toBe('abc')
    w.receive(state({ description: 'changed in main' }), noFocus)
    expect(w.fields.description).toBe('changed in main')
  })

  it('each edit starts the half second again', () => {
    const w = createWidgetFields()
    w.receive(state(), noFocus)
    w.fields.billable = true
    w.markEdit()
    vi.advanceTimersByTime(400)
    w.markEdit()
    vi.advanceTimersByTime(400)
    w.receive(state({ billable: false }), noFocus)
    expect(w.fields.billable).toBe(true)
  })

  it('a timer started elsewhere during the quiet period shows at once', () => {
    const w = createWidgetFields()
    w.receive(state({ isRunning: false, description: '', projectId: null, tagIds: [], billable: true, startTime: null }), noFocus)
    w.fields.description = 'draft'
    w.markEdit()
    vi.advanceTimersByTime(50)
    w.receive(state({ description: 'started on the phone' }), noFocus)
    expect(w.fields).toMatchObject({ running: true, description: 'started on the phone', startField: timeOfDay(START) })
  })
})
