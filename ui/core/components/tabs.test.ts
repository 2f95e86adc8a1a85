import { describe, expect, it } from 'vitest'
import { activeTabId, bestMatchingTab, type PageTab } from './tabs'

const tabs: PageTab[] = [
  { id: 'overview', label: 'Overview', icon: '', to: '/projects/p1' },
  { id: 'rates', label: 'Rates', icon: '', to: '/projects/p1/rates' },
  { id: 'settings', label: 'Settings', icon: '', to: '/projects/p1/settings' },
]

describe('TabbedPage tab matching', () => {
  it.each([
    ['/projects/p1', 'overview', 'Overview'],
    ['/projects/p1/', 'overview', 'Overview'],
    ['/projects/p1/rates', 'rates', 'Rates'],
    ['/projects/p1/settings', 'settings', 'Settings'],
  ])('%s → %s', (path, id, label) => {
    expect(activeTabId(tabs, '/projects/p1', path, 'overview')).toBe(id)
    expect(bestMatchingTab(tabs, path)?.label).toBe(label)
  })
})
