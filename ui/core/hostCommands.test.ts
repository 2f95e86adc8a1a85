import { describe, expect, it } from 'vitest'
import { invoke } from './bridge'

// Checked by the type check (vue-tsc), never run: every marked line must fail to compile, so a
// misspelt command, a wrong argument or a misread reply is caught before it reaches the host.
async function misuses() {
  // @ts-expect-error a command the host does not have
  await invoke('set_timer_activ', { active: true })
  // @ts-expect-error its argument left out
  await invoke('set_timer_active')
  // @ts-expect-error an argument of the wrong type
  await invoke('set_timer_active', { active: 'yes' })
  // @ts-expect-error an argument the command does not take
  await invoke('shortcut_unregister_all', { shortcut: 'Ctrl+S' })
  // @ts-expect-error the reply read as something else
  const n: number | null = await invoke('os_platform')
  return n
}

describe('host commands', () => {
  it('answer null outside the host', async () => {
    expect(misuses).toBeTypeOf('function')
    const over: boolean | null = await invoke('is_cursor_over_widget')
    expect(over).toBeNull()
    expect(await invoke('window_show', { label: 'widget' })).toBeNull()
  })
})
